// SPDX-License-Identifier: MIT
// The program shell: start-up and shut-down, the command-line scan and the hidden main window.
#pragma once

#include "res/resource.h"  // IDI_MAIN
#include "windows.h"

// Name of the hidden main window's class.
#define MAIN_CLASS_NAME "TidalixClass"

// Sets SilentMode when the command line carries an X switch ("-x", "/X", "/xanything"),
// UnattendedMode for an S switch, and LogFileName for "/LOG=FILE" (or "/LOG=\"FILE\"").
void ScanCommandLine(const char* commandLine);

// Records the instance, initialises OLE, makes FaceBrush, allocates the path buffers and finds
// InstallFolder. Returns 1 on success, 0 when a path buffer cannot be allocated.
int StartUp(HINSTANCE instance);
// Uninitialises OLE, frees the path buffers and releases FaceBrush and DialogFont.
void ShutDown();

// FaceBrush: a solid brush of the button-face colour, or the stock light-grey brush.
void CreateFaceBrush();
// Deletes FaceBrush (unless it is the stock brush) and DialogFont.
void ReleaseDialogLook();

// Registers TidalixClass; the class atom, 0 on failure.
ATOM RegisterMainClass();
// Creates the hidden main window into MainWindow; 1 when it exists, else 0.
int CreateMainWindow();
// Destroys the main window and pumps messages until the quit message this produces.
void CloseMainWindow();
LRESULT CALLBACK MainWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
