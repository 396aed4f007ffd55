// SPDX-License-Identifier: MIT
// A library of the machine that is no self-registering server: it has no DllRegisterServer.
extern "C" __attribute__((visibility("default"))) int EntrylessLibraryAnswer() { return 42; }
