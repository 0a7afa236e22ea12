// SPDX-License-Identifier: MIT
// Capture of an ideal run: video (MP4 through ffmpeg, or Y4M), WAV audio,
// PNG frames and a progress bar.
#pragma once
#include "host/ideal/child_process.h"
#include "host/ideal/frames.h"
#include "host/ideal/progress.h"
#include "host/ideal/video.h"
#include "host/ideal/wav_writer.h"
