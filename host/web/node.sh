#!/bin/sh
# Runs an emscripten-built program under node, as the web build's test emulator. Debian's
# node 20 takes emscripten 3.1.6's output only with its own fetch turned off (the runtime
# would otherwise try to fetch the .wasm file instead of reading it); the threads flag that
# emcmake would pass is not accepted by node 20 and not needed.
exec node --no-experimental-fetch "$@"
