// Started by the detached-start test in place of a game: marks its working directory.
#include <fstream>

int main() {
    std::ofstream("started.txt") << "started";
    return 0;
}
