#import "Animal.h"

int main(void)
{
    id cat = [Animal animalWithLegs:4];
    [cat speakTimes:2 loudly:1];
    return [cat legs] == 4 ? 0 : 1;
}
