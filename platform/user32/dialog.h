// SPDX-License-Identifier: MIT
// Modal dialogs from a template: DialogBoxParamA finds the template among the executable's
// resources, DialogBoxIndirectParamA takes it from memory; both end up here.
#pragma once

#include <cstddef>
#include <string>

#include "windows.h"

namespace platform::user32 {

// Runs a modal dialog from a template of `size` bytes. `templateName` is what the transcript's
// "template" field says (the resource id as a number, or its name); empty gives null.
INT_PTR RunDialog(const void* templ, size_t size, HINSTANCE instance, HWND owner, DLGPROC proc, LPARAM param,
                  const std::string& templateName);

}  // namespace platform::user32
