// The handle by which engine modules reach the interface: repaint requests
// from any thread, without blocking, the predicted frame time, textures and
// the interface fonts. Engine code includes this layer, never SDL or ImGui.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/ports/font_definitions.hpp"

namespace ports {

// A picture of unmultiplied RGBA bytes, rows top to bottom without padding.
struct Image {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> rgba;  // width * height * 4 bytes
};

// A named texture with linear filtering and clamped edges. Handles are
// shared: the texture is freed with its last handle, once the frame that
// last drew it has been rendered. Dropping a handle is safe on any thread.
class Texture {
public:
    virtual ~Texture() = default;
    virtual const std::string& name() const = 0;
    virtual std::uint32_t width() const = 0;
    virtual std::uint32_t height() const = 0;
    // Replaces the contents; in place when the size is unchanged. GUI thread.
    virtual void set(const Image& image) = 0;
    // What the drawing code hands to the renderer.
    virtual std::uintptr_t id() const = 0;
};

using TextureHandle = std::shared_ptr<Texture>;

class Context {
public:
    virtual ~Context() = default;
    // Any thread, never blocks.
    virtual void request_repaint() = 0;
    virtual void request_repaint_after(std::chrono::nanoseconds delay) = 0;
    // 1/refresh rate, 1/60 s when unknown.
    virtual std::chrono::nanoseconds predicted_frame_time() const = 0;

    // GUI thread. An image whose byte count is not width * height * 4 gives
    // an empty texture of that size.
    virtual TextureHandle load_texture(std::string name, const Image& image) = 0;
    // GUI thread. The fonts are rebuilt between frames, before the next one.
    virtual void set_fonts(FontDefinitions definitions) = 0;
};

// Cloned into every worker that must wake the interface.
using ContextHandle = std::shared_ptr<Context>;

}  // namespace ports
