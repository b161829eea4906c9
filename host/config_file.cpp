#include "host/config_file.h"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include "host/options.h"

namespace host {
namespace {

const std::vector<std::string> settingNames = {"display", "scale", "aspect", "fullscreen",
                                               "capture-dir"};

std::string trimmed(const std::string& text) {
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// One line; false with the reason (without the file and line). *name: the setting's.
bool applyLine(const std::string& line, Options* options, std::string* name, std::string* error) {
    const std::string text = trimmed(line);
    if (text.empty() || text[0] == '#') return true;
    const std::size_t equals = text.find('=');
    if (equals == std::string::npos) {
        *error = "expected name = value";
        return false;
    }
    *name = trimmed(text.substr(0, equals));
    const std::string value = trimmed(text.substr(equals + 1));
    if (*name == "fullscreen") {
        if (value != "yes" && value != "no") {
            *error = "fullscreen: '" + value + "' is not yes or no";
            return false;
        }
        options->fullscreen = value == "yes";
        return true;
    }
    bool known = false;
    for (const std::string& n : settingNames) known = known || n == *name;
    if (!known) {
        *error = "unknown setting '" + *name + "' (did you mean " +
                 nearestName(*name, settingNames) + "?)";
        return false;
    }
    if (applyHostValue(*name, value, options, error)) return true;
    if (error->rfind("--", 0) == 0) error->erase(0, 2);  // a setting, not an option
    return false;
}

// Whether the folder holding path may be searched (else EACCES says nothing of the file).
bool parentSearchable(const std::string& path) {
    const std::string::size_type slash = path.rfind('/');
    const std::string parent =
        slash == std::string::npos || slash == 0 ? "/" : path.substr(0, slash);
    return access(parent.c_str(), X_OK) == 0;
}

}  // namespace

std::string configPath() {
    const char* config = getenv("XDG_CONFIG_HOME");
    if (config && config[0] == '/') return std::string(config) + "/raydemo/raydemo.conf";
    const char* home = getenv("HOME");
    if (home && home[0] == '/') return std::string(home) + "/.config/raydemo/raydemo.conf";
    return {};
}

bool readConfig(const std::string& path, Options* options, std::string* error) {
    if (path.empty()) return true;
    // Opened without blocking (a FIFO in its place must not hold the start-up) and read
    // only if it is a regular file. A folder on the way that may not be searched (a HOME
    // of another user's) counts as no file, as a missing one does.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR || (errno == EACCES && !parentSearchable(path)))
            return true;
        *error = path + ": " + std::strerror(errno);
        return false;
    }
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        *error = path + ": " + (S_ISDIR(st.st_mode) ? std::strerror(EISDIR) : "not a regular file");
        return false;
    }
    const std::unique_ptr<FILE, int (*)(FILE*)> file(fdopen(fd, "r"), fclose);
    if (!file) {
        close(fd);
        *error = path + ": " + std::strerror(errno);
        return false;
    }
    char* buffer = nullptr;
    std::size_t capacity = 0;
    bool ok = true;
    errno = 0;
    for (int number = 1; ok; ++number) {
        const ssize_t n = getline(&buffer, &capacity, file.get());
        if (n < 0) break;
        std::string name, reason;
        ok = applyLine(std::string(buffer, static_cast<std::size_t>(n)), options, &name, &reason);
        const std::string line = path + ":" + std::to_string(number);
        if (!ok) *error = line + ": " + reason;
        // The folder is checked later, with the outputs: its error names this line.
        if (ok && name == "capture-dir") options->captureDirSetAt = line;
    }
    free(buffer);
    if (ok && ferror(file.get())) {
        *error = path + ": " + std::strerror(errno != 0 ? errno : EIO);
        return false;
    }
    return ok;
}

}  // namespace host
