#include "screen_fixture.h"

int main(int argc, char** argv) {
    return otterterm::test::runScreenTests(argc, argv, true);
}
