/*
 * Defines the picture layer's refusal texts, and All lists their Text objects for callers that go
 * through every message.
 */
#include "images/ImageMessages.h"

namespace Sumirel::ImageMessages {

SUMIREL_MESSAGE(kNotPicture, ": 画像ではないか、読めない画像です。何も書き込んでいません");
SUMIREL_MESSAGE(kUnknownFormat,
                ": この形式の画像は扱えません (JPEG、PNG、GIF、WebP、HEIC)。"
                "何も書き込んでいません");
SUMIREL_MESSAGE(kTooLarge, ": 画像が大きすぎます (1億画素まで)。何も書き込んでいません");
SUMIREL_MESSAGE(kFolderOutside,
                "画像のフォルダ (Images の Folder) が日記ページのフォルダの中にありません\r\n"
                "日記ページと同じフォルダかその下のフォルダを設定してください");

// The array is a function-local static, so the returned span stays valid; a new message is listed
// only once it is added here.
std::span<const MessageText* const> All() {
    static const MessageText* const all[] = {&kNotPictureText, &kUnknownFormatText, &kTooLargeText,
                                             &kFolderOutsideText};
    return all;
}

}  // namespace Sumirel::ImageMessages
