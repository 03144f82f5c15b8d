#pragma once

#include <string>

#include "toolkit/text.h"

// The program's texts are code page 936 bytes whatever the system's ANSI code page is.
// Everything shown goes through these, so it reads the same on every system.
const unsigned kTextCodePage = 936;

// `text` as UTF-16, converted from code page 936 (never through the system's code page).
std::wstring wideFromText(const Text& text);

// `wide` back in code page 936 bytes; a character 936 cannot spell becomes '?'.
Text textFromWide(const std::wstring& wide);

// The same conversions for any code page; 0 is the system's ANSI code page.
std::wstring wideFromCodePage(const Text& bytes, unsigned codePage);
Text textInCodePage(const std::wstring& wide, unsigned codePage);
