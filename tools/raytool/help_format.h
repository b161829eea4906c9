// raytool's --help, kept within 80 columns: the command list gives each command's first
// line, and every longer line is wrapped at a space, continuing under its description.
#pragma once

#include <CLI/CLI.hpp>
#include <string>

namespace raytool {

constexpr std::size_t helpColumns = 80;

class HelpFormatter : public CLI::Formatter {
  public:
    std::string make_subcommand(const CLI::App* sub) const override;
    std::string make_help(const CLI::App* app, std::string name,
                          CLI::AppFormatMode mode) const override;
};

// text with every line longer than columns broken at spaces; a continuation starts where
// the line's description does (an option's, under the description column).
std::string wrapHelp(const std::string& text, std::size_t columns, std::size_t descriptionColumn);

}  // namespace raytool
