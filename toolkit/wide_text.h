#pragma once

#include <string>

#include "toolkit/text.h"

// Every conversion between the program's byte texts and UTF-16 lives here: code page 936
// for what the program shows, any code page for what crosses into ANSI calls, and UTF-8
// for what must hold any name in plain bytes.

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

// `wide` in the system's code page as its ANSI calls would convert it: characters it
// cannot spell become its default character. Only for paths it spells, or for a
// best-effort value that is never used as a path.
Text systemTextFromWide(const std::wstring& wide);

// Bytes of the system's code page as UTF-16, as the ANSI calls read them.
std::wstring wideFromSystemText(const Text& bytes);

// UTF-8 of the UTF-16 units; a lone surrogate (NTFS allows one in a name) is written as
// the three bytes UTF-8 would give its code point, so every name comes back whole.
Text utf8FromWide(const std::wstring& wide);

// The reverse of utf8FromWide into `wide`; false for bytes it never writes: a broken or
// overlong sequence, a code point beyond U+10FFFF, or a zero.
bool wideFromUtf8(const Text& bytes, std::wstring& wide);
