// An interface context for benchmarks that draws nothing and ignores repaints.
#pragma once

#include "engine/ports/gui_context.hpp"

namespace bench_support {

class NullContext : public ports::Context {
public:
    void request_repaint() override {}
    void request_repaint_after(std::chrono::nanoseconds) override {}
    std::chrono::nanoseconds predicted_frame_time() const override { return std::chrono::nanoseconds(16'666'667); }
    ports::TextureHandle load_texture(std::string, const ports::Image&) override { return nullptr; }
    void set_fonts(ports::FontDefinitions) override {}
};

}  // namespace bench_support
