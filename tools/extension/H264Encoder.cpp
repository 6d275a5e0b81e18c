/*
 * Wraps libx264 to produce Annex-B H.264 from a synthetic picture. open builds a whole encoder
 * (parameters, picture buffer, handle) and installs it only if every step succeeds, so isValid
 * reports false after any failure. reconfigure changes the bit rate on the running encoder and
 * reopens for any other change. encode paints the next picture with paint, indexed by m_index, and
 * returns the bytes of every NAL unit from one call.
 */
#include "H264Encoder.h"

#include <cstdint>
#include <cstring>

extern "C" {
#include <x264.h>
}

// Owns the x264 handle, its parameters and the input picture; the destructor releases them.
struct H264Encoder::Encoder
{
    x264_t *handle = nullptr;
    x264_param_t param{};
    x264_picture_t picture{};

    ~Encoder()
    {
        x264_picture_clean(&picture);
        if (handle)
            x264_encoder_close(handle);
    }
};

namespace {

// Sets average-bit-rate control and caps the VBV rate at the same kbit/s.
void applyRate(x264_param_t &param, int kbps)
{
    param.rc.i_rc_method = X264_RC_ABR;
    param.rc.i_bitrate = kbps;
    param.rc.i_vbv_max_bitrate = kbps;
    param.rc.i_vbv_buffer_size = kbps; // one second
}

} // namespace

H264Encoder::H264Encoder(const Settings &settings)
    : m_settings(settings)
{
    open();
}

H264Encoder::~H264Encoder() = default;

void H264Encoder::open()
{
    // Dropping the old encoder first means an early return leaves isValid false, not the old
    // encoder.
    m_encoder.reset();
    auto encoder = std::make_unique<Encoder>();
    x264_param_t &param = encoder->param;
    if (x264_param_default_preset(&param, "ultrafast", "zerolatency") < 0)
        return;
    param.i_threads = 1;
    // I420 halves the chroma planes, so odd sizes are rounded down: 641 becomes 640.
    param.i_width = m_settings.width & ~1;
    param.i_height = m_settings.height & ~1;
    param.i_csp = X264_CSP_I420;
    param.i_fps_num = uint32_t(m_settings.fps);
    param.i_fps_den = 1;
    param.i_keyint_max = m_settings.keyframeInterval;
    // A fresh encoder therefore emits parameter sets with every keyframe, not only the first.
    param.b_repeat_headers = 1; // every keyframe carries its SPS and PPS
    param.b_annexb = 1;
    param.i_log_level = X264_LOG_NONE;
    applyRate(param, m_settings.bitrateKbps);
    if (x264_param_apply_profile(&param, "baseline") < 0)
        return;
    if (x264_picture_alloc(&encoder->picture, X264_CSP_I420, param.i_width, param.i_height) < 0)
        return;
    encoder->handle = x264_encoder_open(&param);
    if (encoder->handle)
        m_encoder = std::move(encoder);
}

void H264Encoder::reconfigure(const Settings &settings)
{
    if (settings == m_settings)
        return;
    // The only difference allowed for the in-place path is the bit rate. For example, 1000 to 2000
    // kbps is reconfigured live, while any fps change reopens the encoder.
    Settings inPlace = m_settings;
    inPlace.bitrateKbps = settings.bitrateKbps;
    m_settings = settings;
    if (m_encoder && inPlace == settings) {
        applyRate(m_encoder->param, settings.bitrateKbps);
        x264_encoder_reconfig(m_encoder->handle, &m_encoder->param);
        return;
    }
    open();
}

void H264Encoder::paint()
{
    x264_image_t &image = m_encoder->picture.img;
    const int width = m_encoder->param.i_width;
    const int height = m_encoder->param.i_height;
    // At height 360 the square is 90 pixels. Its left edge is m_index*7 mod (width-90), so it
    // wraps across the picture.
    const int square = std::max(8, height / 4);
    const int left = int(m_index * 7 % std::max(1, width - square));
    const int top = int(m_index * 3 % std::max(1, height - square));
    // Fresh grain on every frame keeps the picture costly to code, so the encoder spends the
    // whole bit rate it is given.
    uint32_t grain = uint32_t(m_index) * 2654435761u + 1;
    for (int y = 0; y < height; ++y) {
        uint8_t *row = image.plane[0] + y * image.i_stride[0];
        for (int x = 0; x < width; ++x) {
            grain ^= grain << 13;
            grain ^= grain >> 17;
            grain ^= grain << 5;
            const bool inSquare = x >= left && x < left + square && y >= top && y < top + square;
            // The masks keep luma in range: the background tops out at 191+31 = 222 and the square
            // at 220+31 = 251.
            const int base = inSquare ? 220 : int((x + y + m_index * 2) & 0xBF);
            row[x] = uint8_t(base + int(grain & 0x1F));
        }
    }
    for (int plane = 1; plane < 3; ++plane) {
        for (int y = 0; y < height / 2; ++y) {
            uint8_t *row = image.plane[plane] + y * image.i_stride[plane];
            // Only the first chroma plane changes with the frame index; the second stays flat at
            // 128.
            std::memset(row, plane == 1 ? int(128 + (m_index & 31)) : 128, size_t(width / 2));
        }
    }
}

H264Encoder::Frame H264Encoder::encode(bool forceKeyframe)
{
    if (!m_encoder)
        return {};
    paint();
    x264_picture_t &picture = m_encoder->picture;
    // m_index is not reset on reopen, so pts keep rising across reconfigurations.
    picture.i_pts = m_index++;
    picture.i_type = forceKeyframe ? X264_TYPE_IDR : X264_TYPE_AUTO;
    x264_nal_t *nals = nullptr;
    int count = 0;
    x264_picture_t out;
    const int bytes = x264_encoder_encode(m_encoder->handle, &nals, &count, &picture, &out);
    if (bytes <= 0 || count <= 0)
        return {};
    // The payloads of all NAL units are sequential in memory.
    return {QByteArray(reinterpret_cast<const char *>(nals[0].p_payload), bytes),
            out.b_keyframe != 0};
}
