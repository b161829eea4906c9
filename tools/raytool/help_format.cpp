/*
 * Keeps CLI11's help text within a column limit by breaking long lines at spaces. The base
 * formatter lays out the whole text, taking each command's entry from make_subcommand, and
 * make_help passes the result to wrapHelp. That goes line by line through wrapLine, which asks
 * continuation how far to indent what follows a break. The layout and the wrapping use the same
 * get_column_width, so continued descriptions line up with their first line.
 */
#include "tools/raytool/help_format.h"

#include <sstream>

namespace raytool {
namespace {

// Where a wrapped line continues: an option or command line (two spaces in) under its
// description, any other line under its own start.
std::size_t continuation(const std::string& line, std::size_t descriptionColumn) {
    // An empty or blank line has no such character and gets no indent.
    const std::size_t indent = line.find_first_not_of(' ');
    if (indent == std::string::npos) return 0;
    return indent == 2 ? descriptionColumn : indent;
}

void wrapLine(std::string line, std::size_t columns, std::size_t descriptionColumn,
              std::string* out) {
    const std::string indent(continuation(line, descriptionColumn), ' ');
    while (line.size() > columns) {
        // The search includes index columns itself: a space there leaves exactly columns
        // characters before it, which still fit.
        std::size_t cut = line.rfind(' ', columns);
        // Breaking inside the indent would put the same text back behind the same indent, and the
        // loop would never end.
        if (cut == std::string::npos || cut <= indent.size()) break;  // one long word: keep it
        // Drops the whole run of spaces before the break, so no line ends in blanks.
        out->append(line, 0, line.find_last_not_of(' ', cut) + 1);
        out->push_back('\n');
        const std::size_t next = line.find_first_not_of(' ', cut);
        line = indent + (next == std::string::npos ? "" : line.substr(next));
    }
    *out += line + "\n";
}

}  // namespace

std::string HelpFormatter::make_subcommand(const CLI::App* sub) const {
    const std::string description = sub->get_description();
    std::stringstream out;
    // Without a newline find gives npos, and substr then keeps the whole description.
    CLI::detail::format_help(out, sub->get_display_name(true),
                             description.substr(0, description.find('\n')), get_column_width());
    return out.str();
}

std::string HelpFormatter::make_help(const CLI::App* app, std::string name,
                                     CLI::AppFormatMode mode) const {
    return wrapHelp(CLI::Formatter::make_help(app, std::move(name), mode), helpColumns,
                    get_column_width());
}

std::string wrapHelp(const std::string& text, std::size_t columns, std::size_t descriptionColumn) {
    std::string out;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) wrapLine(line, columns, descriptionColumn, &out);
    // wrapLine ends its output with a newline even where the input's last line had none, so the
    // extra one is taken off again.
    if (!text.empty() && text.back() != '\n' && !out.empty()) out.pop_back();
    return out;
}

}  // namespace raytool
