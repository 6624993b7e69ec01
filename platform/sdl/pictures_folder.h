// Where the window saves what the player keeps: the pictures folder.
#pragma once

#include <string>

namespace platform {

// The folder of the player's pictures: what `xdg-user-dir PICTURES` says, or
// without that tool XDG_PICTURES_DIR of $XDG_CONFIG_HOME/user-dirs.dirs, or else
// ~/Pictures (also where the folder is set to the home itself, which means none).
// "" with the reason in error when no home folder is known.
std::string PicturesFolder(std::string& error);

// XDG_PICTURES_DIR in the text of a user-dirs.dirs file ("$HOME/..." or an
// absolute path in double quotes), or "" when it sets none.
std::string PicturesInUserDirs(const std::string& text, const std::string& home);

}  // namespace platform
