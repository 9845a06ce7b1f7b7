// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <windows.h>

#include "text_output.h"

// tilemerge.exe as Windows sees it before it runs: the DLLs it needs, its version information,
// its manifest and the image version in its header, read through the Windows API; and the
// Windows text output, for lines the game never writes. Run in the folder of tilemerge.exe.

// The Windows API answers BOOL, an int that is non-zero for success, and is tested as it
// documents its own results.
// NOLINTBEGIN(readability-implicit-bool-conversion)

namespace {

constexpr const wchar_t* Program = L"tilemerge.exe";

/// tilemerge.exe mapped as an image, its sections where they run, for reading and not running.
class MappedProgram {
  public:
    MappedProgram() : Module(LoadLibraryExW(Program, nullptr, LOAD_LIBRARY_AS_IMAGE_RESOURCE)) {}
    ~MappedProgram() {
        if (Module != nullptr) {
            FreeLibrary(Module);
        }
    }
    MappedProgram(const MappedProgram&) = delete;
    MappedProgram& operator=(const MappedProgram&) = delete;

    [[nodiscard]] HMODULE Handle() const {
        return Module;
    }
    /// The first byte of the image: the handle of a module loaded as a resource carries flags in
    /// its low bits.
    [[nodiscard]] const std::byte* Base() const {
        const auto Flags = reinterpret_cast<std::uintptr_t>(Module) & std::uintptr_t{3};
        return reinterpret_cast<const std::byte*>(Module) - Flags;
    }
    [[nodiscard]] const IMAGE_NT_HEADERS64* Headers() const {
        const auto* Dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(Base());
        return reinterpret_cast<const IMAGE_NT_HEADERS64*>(Base() + Dos->e_lfanew);
    }
    template <typename Type>
    [[nodiscard]] const Type* At(DWORD Address) const {
        return reinterpret_cast<const Type*>(Base() + Address);
    }

  private:
    HMODULE Module;
};

/// The DLLs every Windows has: the C and C++ run-time support is linked into the program.
bool IsSystemDll(std::string Name) {
    for (char& Char : Name) {
        Char = static_cast<char>(std::tolower(static_cast<unsigned char>(Char)));
    }
    static const std::set<std::string, std::less<>> System = {
        "kernel32.dll", "msvcrt.dll", "ucrtbase.dll", "ntdll.dll",
        "advapi32.dll", "user32.dll", "bcrypt.dll",   "ws2_32.dll"};
    return System.contains(Name) || Name.rfind("api-ms-win-", 0) == 0;
}

TEST(ProgramImage, ImportsOnlyDllsOfTheSystem) {
    const MappedProgram Image;
    ASSERT_NE(Image.Handle(), nullptr) << "cannot load tilemerge.exe: " << GetLastError();
    ASSERT_EQ(Image.Headers()->Signature, IMAGE_NT_SIGNATURE);
    const IMAGE_DATA_DIRECTORY& Imports =
        Image.Headers()->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    ASSERT_NE(Imports.VirtualAddress, 0U) << "no import table";
    std::vector<std::string> Names;
    for (const auto* Entry = Image.At<IMAGE_IMPORT_DESCRIPTOR>(Imports.VirtualAddress);
         Entry->Name != 0; ++Entry) {
        Names.emplace_back(Image.At<char>(Entry->Name));
    }
    EXPECT_FALSE(Names.empty());
    for (const std::string& Name : Names) {
        EXPECT_TRUE(IsSystemDll(Name)) << Name << " is not a DLL of the system";
    }
}

TEST(ProgramImage, CarriesTheProjectVersionInItsHeader) {
    const MappedProgram Image;
    ASSERT_NE(Image.Handle(), nullptr) << "cannot load tilemerge.exe: " << GetLastError();
    const IMAGE_OPTIONAL_HEADER64& Header = Image.Headers()->OptionalHeader;
    EXPECT_EQ(Header.MajorImageVersion, TILEMERGE_VERSION_MAJOR);
    EXPECT_EQ(Header.MinorImageVersion, TILEMERGE_VERSION_MINOR);
}

/// The version information block of tilemerge.exe.
std::vector<std::byte> VersionInformation() {
    DWORD Ignored = 0;
    const DWORD Size = GetFileVersionInfoSizeW(Program, &Ignored);
    std::vector<std::byte> Block(Size);
    if (Size == 0 || !GetFileVersionInfoW(Program, 0, Size, Block.data())) {
        Block.clear();
    }
    return Block;
}

/// The text of Name in the US English string table of Block, as UTF-8 (the texts are ASCII).
std::string VersionText(std::vector<std::byte>& Block, std::wstring_view Name) {
    const std::wstring Path = L"\\StringFileInfo\\040904B0\\" + std::wstring(Name);
    void* Text = nullptr;
    UINT Length = 0;
    if (!VerQueryValueW(Block.data(), Path.c_str(), &Text, &Length) || Length == 0) {
        return "(none)";
    }
    const std::wstring_view Wide(static_cast<const wchar_t*>(Text), Length - 1);
    return {Wide.begin(), Wide.end()};
}

TEST(ProgramResources, VersionInformationNamesTheProductVersionAndCopyright) {
    std::vector<std::byte> Block = VersionInformation();
    ASSERT_FALSE(Block.empty()) << "no version information: " << GetLastError();
    void* Fixed = nullptr;
    UINT Length = 0;
    ASSERT_TRUE(VerQueryValueW(Block.data(), L"\\", &Fixed, &Length));
    ASSERT_EQ(Length, sizeof(VS_FIXEDFILEINFO));
    const auto* Info = static_cast<const VS_FIXEDFILEINFO*>(Fixed);
    const std::string Quad = std::to_string(HIWORD(Info->dwFileVersionMS)) + "." +
                             std::to_string(LOWORD(Info->dwFileVersionMS)) + "." +
                             std::to_string(HIWORD(Info->dwFileVersionLS)) + "." +
                             std::to_string(LOWORD(Info->dwFileVersionLS));
    EXPECT_EQ(Quad, std::string(TILEMERGE_VERSION) + ".0");
    EXPECT_EQ(Info->dwProductVersionMS, Info->dwFileVersionMS);
    EXPECT_EQ(Info->dwProductVersionLS, Info->dwFileVersionLS);

    EXPECT_EQ(VersionText(Block, L"ProductName"), "tilemerge");
    EXPECT_EQ(VersionText(Block, L"FileDescription"), "tilemerge puzzle game");
    EXPECT_EQ(VersionText(Block, L"FileVersion"), TILEMERGE_VERSION);
    EXPECT_EQ(VersionText(Block, L"ProductVersion"), TILEMERGE_VERSION);
    EXPECT_EQ(VersionText(Block, L"LegalCopyright"),
              std::string("Copyright (c) ") + TILEMERGE_COPYRIGHT);
    EXPECT_EQ(VersionText(Block, L"OriginalFilename"), "tilemerge.exe");
}

TEST(ProgramResources, ManifestAsksForTheUsersRightsOnWindows7To11AndKeepsTheCodePage) {
    const MappedProgram Image;
    ASSERT_NE(Image.Handle(), nullptr) << "cannot load tilemerge.exe: " << GetLastError();
    // Resource 1 of the manifests (RT_MANIFEST, 24) is the one Windows reads when it starts the
    // program.
    HRSRC Found = FindResourceW(Image.Handle(), MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
    ASSERT_NE(Found, nullptr) << "no manifest with ID 1";
    const HGLOBAL Loaded = LoadResource(Image.Handle(), Found);
    ASSERT_NE(Loaded, nullptr);
    const std::string Manifest(static_cast<const char*>(LockResource(Loaded)),
                               SizeofResource(Image.Handle(), Found));

    EXPECT_NE(Manifest.find(R"(<requestedExecutionLevel level="asInvoker")"), std::string::npos);
    // Windows 7, 8, 8.1, and 10 and 11, which share theirs.
    std::vector<std::string> SupportedOs;
    constexpr std::string_view Tag = R"(<supportedOS Id=")";
    for (std::size_t At = Manifest.find(Tag); At != std::string::npos;
         At = Manifest.find(Tag, At + 1)) {
        const std::size_t Start = At + Tag.size();
        SupportedOs.push_back(Manifest.substr(Start, Manifest.find('"', Start) - Start));
    }
    EXPECT_EQ(SupportedOs, (std::vector<std::string>{"{35138b9a-5d96-4fbd-8e2d-a2440225f93a}",
                                                     "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}",
                                                     "{1f676c76-80e1-4239-95bb-83d0f6d0da78}",
                                                     "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"}));
    // Output to files and pipes stays in the system's ANSI code page; a comment may name it.
    std::string Elements = Manifest;
    for (std::size_t Open = Elements.find("<!--"); Open != std::string::npos;
         Open = Elements.find("<!--")) {
        Elements.erase(Open, Elements.find("-->", Open) + 3 - Open);
    }
    EXPECT_EQ(Elements.find("activeCodePage"), std::string::npos);
}

/// Standard output sent to a file of the test's own while it lives.
class OutputToFile {
  public:
    OutputToFile()
        : Previous(GetStdHandle(STD_OUTPUT_HANDLE)),
          File(CreateFileW(L"text-output.txt", GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                           CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr)) {
        SetStdHandle(STD_OUTPUT_HANDLE, File);
    }
    ~OutputToFile() {
        SetStdHandle(STD_OUTPUT_HANDLE, Previous);
        if (File != INVALID_HANDLE_VALUE) {
            CloseHandle(File);
        }
        DeleteFileW(L"text-output.txt");
    }
    OutputToFile(const OutputToFile&) = delete;
    OutputToFile& operator=(const OutputToFile&) = delete;

    [[nodiscard]] bool Ready() const {
        return File != INVALID_HANDLE_VALUE;
    }
    /// Everything written so far.
    [[nodiscard]] static std::string Written() {
        std::ifstream Text("text-output.txt", std::ios::binary);
        return {std::istreambuf_iterator<char>(Text), std::istreambuf_iterator<char>()};
    }

  private:
    HANDLE Previous;
    HANDLE File;
};

TEST(TextOutput, WritesLinesToAFileInTheAnsiCodePageWithCarriageReturns) {
    // The bytes expected below are those of the Western European code page.
    ASSERT_EQ(GetACP(), 1252U) << "run with Wine in a UTF-8 locale of no country (LC_ALL=C.UTF-8)";
    const OutputToFile Output;
    ASSERT_TRUE(Output.Ready());
    OpenTextOutput();
    WriteLine(u"");
    WriteLine(std::u16string(5000, u'x')); // many pieces, more than the output buffer holds
    // No look-alikes: the box characters become the default character, é is in the code page.
    WriteLine(u"┃─é");
    FlushOutput();
    const std::string Written = OutputToFile::Written();
    const std::string Expected = "\r\n" + std::string(5000, 'x') + "\r\n??\xe9\r\n";
    // Compared whole, shown only where it starts to differ.
    const auto Differ =
        std::mismatch(Written.begin(), Written.end(), Expected.begin(), Expected.end());
    EXPECT_EQ(Written.size(), Expected.size());
    EXPECT_TRUE(Written == Expected)
        << "the bytes differ from byte " << Differ.first - Written.begin() << " on: \""
        << std::string(Differ.first, std::min(Differ.first + 20, Written.end())) << "\"";
}

} // namespace

// NOLINTEND(readability-implicit-bool-conversion)
