// SPDX-License-Identifier: MIT
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>
#include <vector>

// The main of a fuzz target built without libFuzzer: plays every file named on the command
// line, or every file in a folder named there, through the target once, as libFuzzer does with
// a corpus it is given to run. A failed check aborts, as under the fuzzer.

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size);

namespace {

/// Plays the file at Path; answers false if it cannot be read.
bool Play(const std::filesystem::path& Path) {
    std::ifstream File(Path, std::ios::binary);
    if (!File) {
        return false;
    }
    const std::vector<char> Bytes{std::istreambuf_iterator<char>(File),
                                  std::istreambuf_iterator<char>()};
    // The target reads through the pointer, so it never sees an empty vector's null data.
    std::vector<std::uint8_t> Input(Bytes.begin(), Bytes.end());
    Input.reserve(1);
    LLVMFuzzerTestOneInput(Input.data(), Input.size());
    return true;
}

} // namespace

int main(int Count, char** Arguments) {
    int Played = 0;
    for (int Index = 1; Index < Count; ++Index) {
        const std::filesystem::path Named(Arguments[Index]);
        std::error_code Error;
        std::vector<std::filesystem::path> Files;
        if (std::filesystem::is_directory(Named, Error)) {
            for (const auto& Entry : std::filesystem::directory_iterator(Named)) {
                Files.push_back(Entry.path());
            }
        } else {
            Files.push_back(Named);
        }
        for (const std::filesystem::path& File : Files) {
            if (!Play(File)) {
                (void)std::fprintf(stderr, "cannot read %s\n", File.c_str());
                return 1;
            }
            ++Played;
        }
    }
    (void)std::printf("played %d inputs\n", Played);
    return Played > 0 ? 0 : 1;
}
