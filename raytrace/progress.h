// The floating-point renderer's progress hook, declared here so that the renderers need
// nothing from the demo's entry.
#pragma once

// Presents the back buffer once; called after every finished row of the hall.
// The executables define it in shell/demo.cpp; tools and tests that link the renderers
// without the entry provide their own.
void signalSomething();
