// SPDX-License-Identifier: GPL-3.0-or-later
#include "decode/ffmpeg_file.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avstring.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
}

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace tono {
namespace {

// The containers probed: what people's recorders, phones and downloads give that libsndfile
// does not read. Any other file is left to libsndfile's verdict.
constexpr const char* kContainers = "mov,matroska,asf,mp3,aac";

// The callers put this text inside sentences that get their own full stop, so trailing stops and
// blanks go. An empty result becomes "unknown error", because elsewhere an empty reason means that
// nothing failed.
std::string Reason(int error) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(error, text, sizeof text);
  std::string reason = text;
  while (!reason.empty() && (reason.back() == '.' || reason.back() == ' ')) reason.pop_back();
  return reason.empty() ? "unknown error" : reason;
}

// As a file: a name with a colon is not taken for an address.
std::string FileUrl(const std::string& path) { return "file:" + path; }

// FFmpeg's libraries write their notes to standard error unless told once not to.
void SilenceFfmpeg() {
  // The log level belongs to the whole process. Threads that come here together wait until the
  // first has set it, so none goes on with the log still open.
  static std::once_flag silenced;
  std::call_once(silenced, [] { av_log_set_level(AV_LOG_QUIET); });
}

// The raw size goes before the coded one: a lossless stream with 24 raw bits in 32-bit coded
// samples gives 24. With neither stated it gives 16.
int32_t BitsOf(const AVCodecParameters& par, bool lossy) {
  if (lossy) return 32;
  if (par.bits_per_raw_sample > 0) return par.bits_per_raw_sample;
  if (par.bits_per_coded_sample > 0) return par.bits_per_coded_sample;
  return 16;
}

// One sample of `format` (packed) as a float at full scale +-1.0.
float SampleAt(const uint8_t* data, std::size_t index, AVSampleFormat format) {
  switch (format) {
    case AV_SAMPLE_FMT_U8:
      // Unsigned samples have silence at 128: 0 becomes -1.0, 128 becomes 0.0 and 255 becomes
      // 127/128.
      return (static_cast<float>(data[index]) - 128.0f) / 128.0f;
    case AV_SAMPLE_FMT_S16: {
      int16_t v;
      // The bytes are copied out because `data` is a plain byte pointer, and reading it through an
      // int16_t pointer would break the aliasing rules.
      std::memcpy(&v, data + index * sizeof v, sizeof v);
      return static_cast<float>(v) / 32768.0f;
    }
    case AV_SAMPLE_FMT_S32: {
      int32_t v;
      std::memcpy(&v, data + index * sizeof v, sizeof v);
      // A double holds every 32-bit value exactly, so the sample is rounded once, on its way to
      // float.
      return static_cast<float>(static_cast<double>(v) / 2147483648.0);
    }
    case AV_SAMPLE_FMT_S64: {
      int64_t v;
      std::memcpy(&v, data + index * sizeof v, sizeof v);
      return static_cast<float>(static_cast<double>(v) / 9223372036854775808.0);
    }
    case AV_SAMPLE_FMT_FLT: {
      float v;
      std::memcpy(&v, data + index * sizeof v, sizeof v);
      return v;
    }
    case AV_SAMPLE_FMT_DBL: {
      double v;
      std::memcpy(&v, data + index * sizeof v, sizeof v);
      return static_cast<float>(v);
    }
    default:
      // TakeFrame() turns such formats away with FormatTaken() first, so no sound passes as
      // silence here.
      return 0.0f;
  }
}

// The frames by which an MP3 stream's sound comes late when its file does not say: the delay of
// the LAME encoder (576), which sox, lame -t and ffmpeg without a Xing header also use, and that
// of the decoder (529).
constexpr int64_t kUnstatedMp3Delay = 576 + 529;

// Planar formats count as their packed counterparts. This list has to match the cases of
// SampleAt(): a format added here alone would decode to zeros.
bool FormatTaken(AVSampleFormat format) {
  switch (av_get_packed_sample_fmt(format)) {
    case AV_SAMPLE_FMT_U8:
    case AV_SAMPLE_FMT_S16:
    case AV_SAMPLE_FMT_S32:
    case AV_SAMPLE_FMT_S64:
    case AV_SAMPLE_FMT_FLT:
    case AV_SAMPLE_FMT_DBL:
      return true;
    default:
      return false;
  }
}

}  // namespace

// Probes the bytes without opening the container, so that OpenPath() can name the format of a file
// that failed to open. The name returned is FFmpeg's own static text, which the caller must not
// free.
const char* ProbedContainer(const char* path) {
  SilenceFfmpeg();
  AVDictionary* options = nullptr;
  av_dict_set(&options, "protocol_whitelist", "file", 0);
  AVIOContext* io = nullptr;
  const int opened = avio_open2(&io, FileUrl(path).c_str(), AVIO_FLAG_READ, nullptr, &options);
  av_dict_free(&options);
  if (opened < 0) return nullptr;
  const AVInputFormat* format = nullptr;
  const int score = av_probe_input_buffer2(io, &format, path, nullptr, 0, 0);
  avio_closep(&io);
  // Below the score at which FFmpeg itself probes further it may have gone by a name's
  // extension alone.
  if (score <= AVPROBE_SCORE_RETRY || format == nullptr) return nullptr;
  // Both sides are comma-separated lists and one common name is enough: "mov,mp4,m4a" matches
  // through "mov".
  if (av_match_list(format->name, kContainers, ',') == 0) return nullptr;
  return format->long_name != nullptr ? format->long_name : format->name;
}

FfmpegFile::FfmpegFile() { SilenceFfmpeg(); }

FfmpegFile::~FfmpegFile() { Close(); }

// Works on a half-opened file and when called twice, since FFmpeg's free functions take null
// pointers and leave null behind. The decoding state goes back to its first values, skip_ and
// first_ included, so that a reopened file gives the same samples again. path_ stays, because
// Reopen() needs it.
void FfmpegFile::Close() {
  av_frame_free(&frame_);
  av_packet_free(&packet_);
  avcodec_free_context(&codec_);
  avformat_close_input(&format_);
  stream_ = -1;
  pending_.clear();
  pendingAt_ = 0;
  flushed_ = false;
  ended_ = false;
  decoded_ = 0;
  first_ = true;
  skip_ = 0;
  problem_.clear();
}

// Needs sampleRate_, so it serves only once OpenStream() has set it. It counts frames put into
// pending_, read or not, without those skipped: 88200 at 44100 Hz give "2.00 s".
std::string FfmpegFile::DecodedTime() const {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f s", static_cast<double>(decoded_) / sampleRate_);
  return text;
}

// Once problem_ is set, Read() decodes no further, and it stays set until Close().
void FfmpegFile::Failed(int error) {
  problem_ = "its sound cannot be decoded after " + DecodedTime() + ": " + Reason(error);
}

bool FfmpegFile::Open(const char* path, std::string& problem, bool& recognised) {
  path_ = path;
  return OpenPath(problem, recognised);
}

bool FfmpegFile::OpenPath(std::string& problem, bool& recognised) {
  recognised = false;
  AVDictionary* options = nullptr;
  av_dict_set(&options, "format_whitelist", kContainers, 0);
  av_dict_set(&options, "protocol_whitelist", "file", 0);
  const std::string url = FileUrl(path_);
  // On failure FFmpeg frees the context and sets format_ to null, so the branch below returns
  // without Close().
  const int opened = avformat_open_input(&format_, url.c_str(), nullptr, &options);
  av_dict_free(&options);
  if (opened < 0) {
    problem = Reason(opened);
    // A file that the probe takes for one of the containers but that does not open as one.
    if (const char* container = ProbedContainer(path_.c_str()); container != nullptr) {
      recognised = true;
      problem = std::string("a damaged ") + container + " file (" + problem + ")";
    }
    return false;
  }
  // From here on a failure is about a file that FFmpeg did accept, even one without sound, so its
  // reason is the one to report.
  recognised = true;
  if (!OpenStream(problem)) {
    // Close() clears the member problem_, not the caller's `problem`, so the reason survives.
    Close();
    return false;
  }
  position_ = 0;
  fresh_ = true;
  return true;
}

bool FfmpegFile::OpenStream(std::string& problem) {
  const auto firstAudio = [&]() -> int {
    for (unsigned i = 0; i < format_->nb_streams; ++i) {
      if (format_->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
        return static_cast<int>(i);
      }
    }
    return -1;
  };
  stream_ = firstAudio();
  // Indexes the streams with stream_, so a negative stream_ has to be ruled out before the call,
  // as the order of the condition below does.
  const auto complete = [&] {
    const AVCodecParameters& par = *format_->streams[stream_]->codecpar;
    return par.sample_rate > 0 && par.ch_layout.nb_channels > 0;
  };
  // Streams found only in the packets, or without their rate or channels in the header.
  if (stream_ < 0 || !complete()) {
    if (const int found = avformat_find_stream_info(format_, nullptr); found < 0) {
      problem = Reason(found);
      return false;
    }
    // Looked for again, since reading packets may have added streams. If rate or channels are
    // still lacking, the check after avcodec_open2() decides.
    stream_ = firstAudio();
  }
  if (stream_ < 0) {
    problem = "it holds no sound";
    return false;
  }
  for (unsigned i = 0; i < format_->nb_streams; ++i) {
    // This covers the streams known by now; packets of one that appears later are dropped in
    // SendPacket().
    if (static_cast<int>(i) != stream_) format_->streams[i]->discard = AVDISCARD_ALL;
  }
  AVStream& stream = *format_->streams[stream_];
  const AVCodecParameters& par = *stream.codecpar;
  const AVCodec* decoder = avcodec_find_decoder(par.codec_id);
  if (decoder == nullptr) {
    problem = par.codec_id == AV_CODEC_ID_NONE
                  ? std::string("its sound is in a codec that is not known")
                  : std::string("its sound is coded as ") + avcodec_get_name(par.codec_id) +
                        ", which is not decoded";
    return false;
  }
  // All three go straight into members, so that the Close() in OpenPath() frees them whichever
  // step below fails.
  codec_ = avcodec_alloc_context3(decoder);
  packet_ = av_packet_alloc();
  frame_ = av_frame_alloc();
  if (codec_ == nullptr || packet_ == nullptr || frame_ == nullptr) {
    problem = Reason(AVERROR(ENOMEM));
    return false;
  }
  if (const int copied = avcodec_parameters_to_context(codec_, &par); copied < 0) {
    problem = Reason(copied);
    return false;
  }
  codec_->pkt_timebase = stream.time_base;
  codec_->thread_count = 1;  // the pass's own thread decodes
  if (const int ready = avcodec_open2(codec_, decoder, nullptr); ready < 0) {
    problem = Reason(ready);
    return false;
  }
  if (codec_->sample_rate <= 0 || codec_->ch_layout.nb_channels <= 0) {
    problem = "its sound has no sample rate or channels";
    return false;
  }
  // Taken from the opened decoder, not from the header; TakeFrame() holds each decoded frame to
  // these two values.
  sampleRate_ = codec_->sample_rate;
  channels_ = codec_->ch_layout.nb_channels;
  const AVCodecDescriptor* descriptor = avcodec_descriptor_get(par.codec_id);
  // Only a codec marked lossless and not also lossy counts as lossless. In doubt the length is
  // called an estimate, which costs DecodedSource a counting pass but gives the true length.
  const bool lossy = descriptor == nullptr || (descriptor->props & AV_CODEC_PROP_LOSSY) != 0 ||
                     (descriptor->props & AV_CODEC_PROP_LOSSLESS) == 0;
  bits_ = BitsOf(par, lossy);
  // A stream's own duration counts its samples (MP4, MOV); a container's is rounded, and a
  // lossy stream's is an estimate either way.
  if (stream.duration != AV_NOPTS_VALUE && stream.duration >= 0) {
    // With a time base of 1/1000, a duration of 2500 at 48000 Hz gives 120000 frames.
    frames_ = av_rescale_q(stream.duration, stream.time_base, AVRational{1, sampleRate_});
    lengthEstimated_ = lossy;
  } else if (format_->duration != AV_NOPTS_VALUE && format_->duration >= 0) {
    frames_ = av_rescale(format_->duration, sampleRate_, AV_TIME_BASE);
    lengthEstimated_ = true;
  } else {
    // No length at all: DecodedSource then counts the frames by decoding.
    frames_ = -1;
    lengthEstimated_ = true;
  }
  return true;
}

// Called when the decoder has asked for input, so it takes the packet without first having to give
// up frames. Loops past packets of other streams until one of this stream is sent.
bool FfmpegFile::SendPacket() {
  for (;;) {
    const int read = av_read_frame(format_, packet_);
    if (read == AVERROR_EOF) {
      flushed_ = true;
      // A null packet starts the draining: the frames that the decoder still holds come out of the
      // next receive calls, and then AVERROR_EOF.
      avcodec_send_packet(codec_, nullptr);
      return true;
    }
    if (read < 0) {
      Failed(read);
      return false;
    }
    if (packet_->stream_index != stream_) {
      av_packet_unref(packet_);
      continue;
    }
    // A file that states its encoder's delay has it taken off by the decoder (gapless MP3 and
    // AAC); an MP3 file that does not is taken to have the usual delay.
    if (first_ && codec_->codec_id == AV_CODEC_ID_MP3 &&
        av_packet_get_side_data(packet_, AV_PKT_DATA_SKIP_SAMPLES, nullptr) == nullptr) {
      // TakeFrame() uses this up, over several frames if need be.
      skip_ = kUnstatedMp3Delay;
    }
    first_ = false;
    // A packet that the container cut short: the file ends inside it.
    const bool corrupt = (packet_->flags & AV_PKT_FLAG_CORRUPT) != 0;
    const int sent = corrupt ? 0 : avcodec_send_packet(codec_, packet_);
    // The flags were read above because this call resets the packet, which the next read uses
    // again.
    av_packet_unref(packet_);
    if (corrupt) {
      problem_ = "the file ends inside the sound's packet at " + DecodedTime();
      return false;
    }
    if (sent < 0) {
      Failed(sent);
      return false;
    }
    return true;
  }
}

// Receives before it sends, because one packet may give several frames or none. True can also mean
// that no samples were added, when the whole frame was skipped.
bool FfmpegFile::DecodeFrame() {
  for (;;) {
    const int received = avcodec_receive_frame(codec_, frame_);
    if (received == 0) {
      const bool taken = TakeFrame();
      av_frame_unref(frame_);
      return taken;
    }
    if (received == AVERROR_EOF) {
      ended_ = true;
      return false;
    }
    if (received != AVERROR(EAGAIN)) {
      Failed(received);
      return false;
    }
    if (flushed_) {
      // After the end was sent there is nothing more to feed, so a decoder that still asks for
      // input is taken as finished; otherwise this loop would not end.
      ended_ = true;
      return false;
    }
    if (!SendPacket()) return false;
  }
}

bool FfmpegFile::TakeFrame() {
  const AVFrame& f = *frame_;
  if (f.sample_rate != sampleRate_ || f.ch_layout.nb_channels != channels_) {
    problem_ = "its sound changes from " + std::to_string(sampleRate_) + " Hz and " +
               std::to_string(channels_) + " channels to " + std::to_string(f.sample_rate) +
               " Hz and " + std::to_string(f.ch_layout.nb_channels);
    return false;
  }
  const auto format = static_cast<AVSampleFormat>(f.format);
  if (!FormatTaken(format)) {
    problem_ = std::string("its decoder gives samples as ") +
               (av_get_sample_fmt_name(format) != nullptr ? av_get_sample_fmt_name(format) : "?");
    return false;
  }
  const AVSampleFormat packed = av_get_packed_sample_fmt(format);
  const bool planar = av_sample_fmt_is_planar(format) != 0;
  // With 1105 frames to skip and frames of 1152, the first loses 1105 and keeps 47. With frames of
  // 576, the first goes whole, and the second loses 529 and keeps 47.
  const int64_t skipped = std::min<int64_t>(skip_, std::max(f.nb_samples, 0));
  skip_ -= skipped;
  const auto first = static_cast<std::size_t>(skipped);
  const auto frames = static_cast<std::size_t>(std::max(f.nb_samples, 0)) - first;
  const auto channels = static_cast<std::size_t>(channels_);
  pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(pendingAt_));
  pendingAt_ = 0;
  const std::size_t at = pending_.size();
  pending_.resize(at + frames * channels);
  decoded_ += static_cast<int64_t>(frames);
  float* out = pending_.data() + at;
  for (std::size_t c = 0; c < channels; ++c) {
    // extended_data, unlike data, also reaches the planes beyond the eighth channel.
    const uint8_t* plane = planar ? f.extended_data[c] : f.extended_data[0];
    for (std::size_t i = 0; i < frames; ++i) {
      const std::size_t index = first + i;
      // A plane holds one channel, so the frame number is the index; packed samples are
      // interleaved, so frame 3 of channel 1 in stereo is sample 7.
      out[i * channels + c] = SampleAt(plane, planar ? index : index * channels + c, packed);
    }
  }
  return true;
}

// Returns fewer than `frames` only at the end of the stream or on a failure, and Problem() tells
// which. Frames decoded before a failure are still handed out.
int64_t FfmpegFile::Read(float* into, int64_t frames) {
  fresh_ = false;
  int64_t got = 0;
  const auto channels = static_cast<std::size_t>(channels_);
  while (got < frames) {
    const std::size_t held = (pending_.size() - pendingAt_) / channels;
    if (held == 0) {
      pending_.clear();
      pendingAt_ = 0;
      if (ended_ || !problem_.empty() || !DecodeFrame()) break;
      // Looks again instead of copying, as the decoded frame may have been skipped whole.
      continue;
    }
    const auto n = static_cast<std::size_t>(
        std::min<int64_t>(frames - got, static_cast<int64_t>(held)));
    std::copy_n(pending_.data() + pendingAt_, n * channels,
                into + static_cast<std::size_t>(got) * channels);
    pendingAt_ += n * channels;
    got += static_cast<int64_t>(n);
  }
  position_ += got;
  return got;
}

// Opens the file anew instead of seeking, so that the decoder starts without earlier state and the
// skip at the start is worked out again.
bool FfmpegFile::Reopen(std::string& problem) {
  Close();
  bool recognised = false;
  return OpenPath(problem, recognised);
}

std::unique_ptr<SoundDecoder> OpenFfmpegDecoder(const char* path, std::string& problem) {
  auto file = std::make_unique<FfmpegFile>();
  bool recognised = false;
  if (!file->Open(path, problem, recognised)) return nullptr;
  return file;
}

}  // namespace tono
