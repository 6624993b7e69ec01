// The settings file: the window's long options kept as "name = value" lines,
// read before the command line, which wins.
#pragma once

#include <string>
#include <vector>

#include "platform/cli/options.h"
#include "platform/output_file.h"

namespace platform {

// $XDG_CONFIG_HOME/kavelin/kavelin.conf, or ~/.config/kavelin/kavelin.conf;
// "" when neither a config folder nor a home is known.
std::string SettingsPath();
// The same path with the home folder written "~", for messages and --help.
std::string ShownPath(const std::string& path);

// Reads the settings at `path` into `options` (a missing file sets nothing),
// through the bounded reader: a pipe is waited on for `timeout` at most, and a
// file of more than 64 KB is refused. False with "PATH, line N: ..." in `error`
// for a bad line, or "PATH: ..." for a file that cannot be read.
bool ReadSettings(const std::string& path, Options& options, std::string& error,
                  std::chrono::milliseconds timeout = StreamTimeout());

// The options of a window run: the settings file, then the command line `args`
// (already parsed once without errors) over it. False with the settings' error.
bool WindowOptions(const std::vector<std::string>& args, Options& options, std::string& error);

}  // namespace platform
