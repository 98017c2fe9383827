-- Renders the audio module's loopback mix (VOZE_AUDIO_DEVICE=loopback) and
-- measures it: tone levels by Goertzel filter, RMS per channel.
local ffi = require("ffi")
ffi.cdef [[
int voze_audio_render(float *out, int frames);
void voze_audiosession_interruption(int type);
void voze_audiosession_became_active(void);
void voze_audiosession_enter_foreground(void);
const char *voze_audiosession_request(void);
]]

local mix = { rate = 44100, C = ffi.C }

-- A SoundData holding `seconds` of a sine at `freq` Hz (a function of time
-- may be given instead), amplitude 0.5.
function mix.tone(freq, seconds, channels, rate)
  rate = rate or 44100
  channels = channels or 1
  local n = math.floor(seconds * rate)
  local sd = voze.sound.newSoundData(n, rate, 16, channels)
  for i = 0, n - 1 do
    local f = type(freq) == "function" and freq(i / rate) or freq
    local v = 0.5 * math.sin(2 * math.pi * f * i / rate)
    for c = 0, channels - 1 do
      sd:setSample(i * channels + c, v)
    end
  end
  return sd
end

-- Renders `seconds` of the mix; returns the left and right channels as
-- FFI float arrays with their length.
function mix.render(seconds)
  local frames = math.floor(seconds * mix.rate)
  local buf = ffi.new("float[?]", frames * 2)
  assert(ffi.C.voze_audio_render(buf, frames) == 1, "no loopback output")
  local left, right = ffi.new("float[?]", frames), ffi.new("float[?]", frames)
  for i = 0, frames - 1 do
    left[i], right[i] = buf[2 * i], buf[2 * i + 1]
  end
  return left, right, frames
end

-- Amplitude of the `freq` component of samples[0 .. n-1].
function mix.level(samples, n, freq)
  local w = 2 * math.pi * freq / mix.rate
  local coeff = 2 * math.cos(w)
  local s1, s2 = 0, 0
  for i = 0, n - 1 do
    local s = samples[i] + coeff * s1 - s2
    s2, s1 = s1, s
  end
  local power = s1 * s1 + s2 * s2 - coeff * s1 * s2
  return 2 * math.sqrt(math.max(power, 0)) / n
end

function mix.rms(samples, n)
  local sum = 0
  for i = 0, n - 1 do
    sum = sum + samples[i] * samples[i]
  end
  return math.sqrt(sum / n)
end

-- Level of `freq` in the next `seconds` of the mix (left channel).
function mix.measure(freq, seconds)
  local left, _, n = mix.render(seconds or 0.1)
  return mix.level(left, n, freq), mix.rms(left, n)
end

function mix.db(a, b)
  return 20 * math.log10(a / b)
end

return mix
