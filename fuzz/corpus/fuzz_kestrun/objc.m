@interface A : B <P>
- (int)f:(id)x;
@end
@"string" 'c' 0x1fUL 1.5e3 /* c */ // d
