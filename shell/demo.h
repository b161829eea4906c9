// The demo's entry and its progress hook.
#pragma once

// The program's main(argc, argv), run by the host on the CPU thread. Returns 0.
int demoMain(int argc, char** argv);

// Progress hook of the floating-point renderer: presents the back buffer once.
// The executables define it in demo.cpp; tools and tests that link the renderers without
// the entry provide their own.
void signalSomething();
