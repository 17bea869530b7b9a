#pragma once
// The program's own name and the main window's caption.

namespace qdeck {
inline constexpr const char* application_title = "QuorDECK Management Tool";
inline constexpr const char* window_caption = "Corvantix QuorDECK Configuration Program Version 8.09";
} // namespace qdeck
