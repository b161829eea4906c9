/*
 * Turns the last uploaded picture into a presented frame, keeping its own copy so that the
 * textures can be rebuilt without the caller. upload() fills the source texture and sets
 * sourceValid_, which draw() reads to choose between the picture and plain black. Both textures
 * are made on demand and kept while their size still matches. The renderer is borrowed and must
 * outlive the presenter, whose destructor frees textures made from it.
 */
#include "host/window/presenter.h"

namespace host {

WindowPresenter::WindowPresenter(SDL_Renderer* renderer, Aspect aspect)
    : renderer_(renderer), aspect_(aspect) {
    // Zeroed first: if the query fails, the flags read as no render targets and draw() takes the
    // direct path.
    SDL_RendererInfo info{};
    SDL_GetRendererInfo(renderer_, &info);
    targets_ = (info.flags & SDL_RENDERER_TARGETTEXTURE) != 0;
    maxTexture_ = {info.max_texture_width, info.max_texture_height};
}

WindowPresenter::~WindowPresenter() {
    if (upscaled_) SDL_DestroyTexture(upscaled_);
    if (source_) SDL_DestroyTexture(source_);
}

bool WindowPresenter::ensureSource(Size size) {
    if (source_ && sourceSize_ == size) return true;
    if (source_) SDL_DestroyTexture(source_);
    source_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                size.width, size.height);
    // A failed creation clears the recorded size along with the pointer, so the next call tries
    // again.
    sourceSize_ = source_ ? size : Size{};
    if (!source_) return false;
    // Pixels stay blocks on the way up.
    SDL_SetTextureScaleMode(source_, SDL_ScaleModeNearest);
    return true;
}

bool WindowPresenter::ensureUpscaled(Size size) {
    if (upscaled_ && upscaleSize_ == size) return true;
    if (upscaled_) SDL_DestroyTexture(upscaled_);
    upscaled_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET,
                                  size.width, size.height);
    upscaleSize_ = upscaled_ ? size : Size{};
    if (!upscaled_) return false;
    // The last step is a downscale by less than one pixel of the upscaled picture: a
    // linear filter makes its seams even instead of doubling some rows.
    SDL_SetTextureScaleMode(upscaled_, SDL_ScaleModeLinear);
    return true;
}

bool WindowPresenter::upload(const Picture& picture) {
    picture_ = picture;
    // Stays false on a failure below; picture_ is already stored, so the next draw() repeats the
    // upload.
    sourceValid_ = false;
    // An empty picture counts as success but leaves nothing to copy: draw() then only clears.
    if (picture.width <= 0 || picture.height <= 0) return true;
    if (!ensureSource({picture.width, picture.height})) return false;
    // The pitch is in bytes: a row of 320 pixels is 1280.
    if (SDL_UpdateTexture(source_, nullptr, picture.pixels.data(),
                          picture.width * static_cast<int>(sizeof(uint32_t))) != 0)
        return false;
    sourceValid_ = true;
    return true;
}

void WindowPresenter::texturesLost() {
    if (upscaled_) SDL_DestroyTexture(upscaled_);
    if (source_) SDL_DestroyTexture(source_);
    upscaled_ = nullptr;
    source_ = nullptr;
    upscaleSize_ = sourceSize_ = {};
    sourceValid_ = false;
}

bool WindowPresenter::draw() {
    if (!sourceValid_ && picture_.width > 0 && !upload(picture_)) return false;
    SDL_SetRenderTarget(renderer_, nullptr);
    Size output;
    if (SDL_GetRendererOutputSize(renderer_, &output.width, &output.height) != 0) return false;

    const Size picture{picture_.width, picture_.height};
    destination_ = sourceValid_ ? fitRect(output, logicalSize(picture, aspect_)) : Rect{};
    const SDL_Rect dst{destination_.x, destination_.y, destination_.width, destination_.height};

    // Into the upscaled texture first, so that the window's own drawing is one pass.
    SDL_Texture* last = sourceValid_ ? source_ : nullptr;
    if (last && targets_) {
        const Size f = upscaleFactors(picture, {dst.w, dst.h}, maxTexture_);
        const Size size{picture.width * f.width, picture.height * f.height};
        // If either step fails, last stays on the source texture, which is then stretched straight
        // to the window.
        if (ensureUpscaled(size) && SDL_SetRenderTarget(renderer_, upscaled_) == 0) {
            SDL_RenderCopy(renderer_, source_, nullptr, nullptr);
            last = upscaled_;
        }
    }
    // Back to the window before clearing, which paints the bars around dst and wipes the previous
    // frame.
    SDL_SetRenderTarget(renderer_, nullptr);
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    SDL_RenderClear(renderer_);
    if (last) SDL_RenderCopy(renderer_, last, nullptr, &dst);
    SDL_RenderPresent(renderer_);
    return true;
}

}  // namespace host
