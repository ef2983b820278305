@implementation Foo
- (void)doThis:(int)a
       andThat:(int)b
{
    [self doThis: a
         andThat: b];
    [self run];
}

- (int)count
{

    return [[self items] count];
}
@end
