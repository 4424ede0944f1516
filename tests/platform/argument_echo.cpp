// Started by the elevated-start test in place of the installer: writes the arguments it was
// given, one a line, into arguments.txt beside itself.
#include <filesystem>
#include <fstream>

int main(int argc, char** argv) {
    std::ofstream echo(std::filesystem::path(argv[0]).parent_path() / "arguments.txt",
                       std::ios::binary);
    for (int i = 1; i < argc; ++i) {
        echo << argv[i] << '\n';
    }
    return 0;
}
