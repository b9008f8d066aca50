/* The contract header compiled as C99: a host written in C sees the same layout. */
#include "dorvane/hostapi.h"

size_t HostValueSizeInC(void) {
  return sizeof(THostValue);
}
size_t HostValueLengthOffsetInC(void) {
  return offsetof(THostValue, Length);
}
size_t HostValueTypeWordOffsetInC(void) {
  return offsetof(THostValue, TypeWord);
}
size_t HandleSizeInC(void) {
  return sizeof(TComponentHandle);
}
