// SPDX-License-Identifier: GPL-3.0-or-later
// What the stand-in's own layers above the DOS services (the profile functions, the window
// services' kernel and texts) take of them besides the Windows face: the host files behind DOS
// paths, read whole and replaced whole. The rest of this folder is the DOS services' own; the
// program uses none of it.
#pragma once

#include "platform/dos/posix/host_error.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace dos_host {

// What a host step met where it failed: an errno, or a refusal of the host side's own.
using HostError = posix::HostError;

// The host folder that the Windows directory stands for.
std::string windowsDirectory();
// The host path of the file that a DOS path names, resolved as a file about to be made is (the
// file itself need not exist); empty where the path does not resolve or names a folder.
std::string fileOf(std::string_view dosPath);
// A host path cut into its folder and its last name.
std::string folderOf(std::string_view hostPath);
std::string nameOf(std::string_view hostPath);

// The whole of a file of at most the size a profile may have (larger ones are refused).
HostError readFile(const std::string& hostPath, std::string& bytes);
// Replaces the file with `bytes` in one step: a crash leaves it whole, as it was or as it is to be.
HostError replaceFile(const std::string& hostPath, std::string_view bytes);

// The longest beginning of the text of at most `maxBytes` bytes that cuts no UTF-8 character in
// two.
std::string_view utf8Prefix(std::string_view text, std::size_t maxBytes);

} // namespace dos_host
