#import "Animal.h"

@implementation Animal
+ (id)animalWithLegs:(int)count
{
    return 0;
}
- (int)legs
{
    return legs;
}
- (void)setLegs:(int)count
{
    legs = count;
}
- (void)speakTimes:(int)n loudly:(int)flag
{
    int i;
    for (i = 0; i < n; i++)
        [self sound];
}
@end
