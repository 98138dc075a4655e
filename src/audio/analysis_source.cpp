#include "audio/analysis_source.h"

namespace tono {

void PrintInfoLine(std::FILE* out, const std::string& name, int64_t frames, int32_t rate,
                   int32_t channels, int32_t bits) {
  std::fprintf(out, "WAV name:%s Length: %.2fs Freq: %d Channels: %d  %dBit\n", name.c_str(),
               static_cast<double>(frames) / rate, rate, channels, bits);
}

}  // namespace tono
