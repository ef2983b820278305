/*
 * Declares a root class, with its own isa, that adopts Speaking.
 */
#import "Speaking.h"

@class Keeper;

@interface Animal <Speaking>
{
    id isa;
    int legs;
}
+ (id)animalWithLegs:(int)count;
- (int)legs;
- (void)setLegs:(int)count;
@end

@interface Animal (Sound)
- (const char *)sound;
@end
