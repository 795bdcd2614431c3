#pragma once
// Constants the model shares.

// The picture library every point's picture holder reads.
inline constexpr char16_t kPictures_library_name[] = u"pictures.dll";
