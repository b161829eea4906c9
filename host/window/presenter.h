// Draws a Picture through an SDL renderer, sharp at any size (see window.cpp for the
// whole pipeline): the picture into a streaming texture at its own resolution, that
// texture onto a render-target texture a whole number of times larger per axis (nearest
// neighbour), and that onto the letterboxed rectangle of the picture's shape (linear).
// Where the renderer has no render targets, the picture goes to the window directly,
// nearest neighbour. Main thread only, like the renderer.
#pragma once

#include <SDL.h>

#include "host/host.h"
#include "host/present.h"
#include "host/scaling.h"

namespace host {

class WindowPresenter {
  public:
    WindowPresenter(SDL_Renderer* renderer, Aspect aspect);
    ~WindowPresenter();
    WindowPresenter(const WindowPresenter&) = delete;
    WindowPresenter& operator=(const WindowPresenter&) = delete;

    // Uploads a new picture; false (with SDL_GetError) when a texture cannot be made.
    bool upload(const Picture& picture);
    // Draws the last picture to the whole output and presents it.
    bool draw();
    // The textures are gone (the renderer lost its targets or its device): recreate them
    // from the last picture on the next draw.
    void texturesLost();

    Rect lastDestination() const { return destination_; }
    Size lastUpscale() const { return upscaleSize_; }

  private:
    bool ensureSource(Size size);
    bool ensureUpscaled(Size size);

    SDL_Renderer* renderer_;
    Aspect aspect_;
    bool targets_;     // the renderer can draw into textures
    Size maxTexture_;  // 0: no limit reported
    SDL_Texture* source_ = nullptr;
    Size sourceSize_;
    SDL_Texture* upscaled_ = nullptr;
    Size upscaleSize_;
    Picture picture_;  // kept to re-upload after a device loss
    bool sourceValid_ = false;
    Rect destination_;
};

}  // namespace host
