# SPDX-License-Identifier: GPL-3.0-or-later
# Removes every file that install_manifest.txt lists, then the folders below FOLDERS (the program's
# own folders under the prefix) that are left empty; shared folders such as share/applications are
# left alone, since other programs install there too.
#   cmake -DMANIFEST=install_manifest.txt "-DFOLDERS=DIR;DIR" -P Uninstall.cmake
# The manifest holds the paths as installed, with any DESTDIR already in them.
cmake_minimum_required(VERSION 3.22)
if(NOT EXISTS "${MANIFEST}")
  message(FATAL_ERROR "${MANIFEST} does not exist: nothing has been installed from this build")
endif()
file(STRINGS "${MANIFEST}" files)
set(removed_folders)
foreach(file IN LISTS files)
  if(IS_SYMLINK "${file}" OR EXISTS "${file}")
    message(STATUS "Removing ${file}")
    file(REMOVE "${file}")
    if(EXISTS "${file}")
      message(FATAL_ERROR "${file} could not be removed")
    endif()
  endif()
  get_filename_component(folder "${file}" DIRECTORY)
  list(APPEND removed_folders "${folder}")
endforeach()

# A folder is removed when it is empty and lies within one of FOLDERS (or is one), deepest first,
# so that a folder emptied by its subfolder's removal goes too.
list(REMOVE_DUPLICATES removed_folders)
foreach(folder IN LISTS removed_folders)
  while(TRUE)
    set(ours FALSE)
    foreach(root IN LISTS FOLDERS)
      string(FIND "${folder}/" "$ENV{DESTDIR}${root}/" at)
      if(at EQUAL 0)
        set(ours TRUE)
      endif()
    endforeach()
    if(NOT ours OR NOT IS_DIRECTORY "${folder}")
      break()
    endif()
    file(GLOB left LIST_DIRECTORIES true "${folder}/*" "${folder}/.*")
    list(FILTER left EXCLUDE REGEX "/\\.\\.?$")
    if(left)
      break()
    endif()
    message(STATUS "Removing the empty folder ${folder}")
    file(REMOVE_RECURSE "${folder}")
    get_filename_component(folder "${folder}" DIRECTORY)
  endwhile()
endforeach()
