/* Asks adopters for both methods, since neither is marked @optional. */
@protocol Speaking
- (const char *)sound;
- (void)speakTimes:(int)n loudly:(int)flag;
@end
