#import "Greeter.h"

int main(int argc, char **argv) {
    Greeter *g = [[Greeter alloc] initWithName:(argc > 1 ? argv[1] : "HelloObjC")];
    [g greet];
    [g free];
    return 0;
}
