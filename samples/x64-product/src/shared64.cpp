// SPDX-License-Identifier: MIT
// The 64-bit sample product's shared library: a DLL of the system folder that other products may
// use as well, counted under SharedDLLs. It only tells how wide its code is.
extern "C" __attribute__((visibility("default"))) int SampleSharedBits() { return static_cast<int>(sizeof(void*) * 8); }
