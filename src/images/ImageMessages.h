#pragma once
// The picture layer's texts, Shift-JIS (written readably in ImageMessages.cpp). Each refusal
// follows the file's name.

#include <span>

#include "platform/MessageText.h"

namespace Sumirel::ImageMessages {

extern const char kNotPicture[];     // : 画像ではないか、読めない画像です
extern const char kUnknownFormat[];  // : この形式の画像は扱えません…
extern const char kTooLarge[];       // : 画像が大きすぎます…
extern const char kFolderOutside[];  // 画像のフォルダ (Images の Folder) が…

std::span<const MessageText* const> All();

}  // namespace Sumirel::ImageMessages
