#import "Animal.h"

@implementation Animal (Sound)
- (const char *)sound
{
    return "...";
}
@end
