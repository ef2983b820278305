/* Greeter: a small root class on the GNU Objective-C runtime. */
#import <objc/runtime.h>

__attribute__((objc_root_class))
@interface Greeter {
    Class isa;
    const char *name;
}
+ (id)alloc;
- (id)initWithName:(const char *)aName;
- (void)greet;
- (void)free;
@end
