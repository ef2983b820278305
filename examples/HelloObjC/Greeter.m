#import "Greeter.h"

#include <stdio.h>

@implementation Greeter
+ (id)alloc {
    return class_createInstance(self, 0);
}

- (id)initWithName:(const char *)aName {
    name = aName;
    return self;
}

- (void)greet {
    printf("Hello from %s, an instance of %s\n", name, class_getName(object_getClass(self)));
}

- (void)free {
    object_dispose(self);
}
@end
