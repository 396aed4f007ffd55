// SPDX-License-Identifier: MIT
/* The few routines of the C library that the program calls and that the compiler emits for
 * copies and clears, so that the executable needs no C runtime DLL (a fresh Windows 95 has
 * none). Built with -ffreestanding so that the compiler does not turn these loops back into
 * calls of themselves. */
#include <stddef.h>

void* memset(void* target, int value, size_t size) {
  unsigned char* t = (unsigned char*)target;
  while (size-- != 0) *t++ = (unsigned char)value;
  return target;
}

void* memcpy(void* target, const void* source, size_t size) {
  unsigned char* t = (unsigned char*)target;
  const unsigned char* s = (const unsigned char*)source;
  while (size-- != 0) *t++ = *s++;
  return target;
}

void* memmove(void* target, const void* source, size_t size) {
  unsigned char* t = (unsigned char*)target;
  const unsigned char* s = (const unsigned char*)source;
  if (t < s) {
    while (size-- != 0) *t++ = *s++;
  } else {
    while (size-- != 0) t[size] = s[size];
  }
  return target;
}

int memcmp(const void* a, const void* b, size_t size) {
  const unsigned char* x = (const unsigned char*)a;
  const unsigned char* y = (const unsigned char*)b;
  for (; size != 0; --size, ++x, ++y) {
    if (*x != *y) return *x < *y ? -1 : 1;
  }
  return 0;
}

void* memchr(const void* block, int value, size_t size) {
  const unsigned char* b = (const unsigned char*)block;
  for (; size != 0; --size, ++b) {
    if (*b == (unsigned char)value) return (void*)b;
  }
  return NULL;
}

size_t strlen(const char* text) {
  const char* end = text;
  while (*end != '\0') ++end;
  return (size_t)(end - text);
}

int strcmp(const char* a, const char* b) {
  while (*a != '\0' && *a == *b) {
    ++a;
    ++b;
  }
  return (int)(unsigned char)*a - (int)(unsigned char)*b;
}

char* strcpy(char* target, const char* source) {
  char* t = target;
  while ((*t++ = *source++) != '\0') {}
  return target;
}

char* strcat(char* target, const char* source) {
  strcpy(target + strlen(target), source);
  return target;
}

char* strchr(const char* text, int value) {
  for (;; ++text) {
    if (*text == (char)value) return (char*)text;
    if (*text == '\0') return NULL;
  }
}

char* strrchr(const char* text, int value) {
  const char* found = NULL;
  for (;; ++text) {
    if (*text == (char)value) found = text;
    if (*text == '\0') return (char*)found;
  }
}

char* strstr(const char* text, const char* part) {
  size_t length = strlen(part);
  for (; *text != '\0'; ++text) {
    if (memcmp(text, part, length) == 0) return (char*)text;
  }
  return length == 0 ? (char*)text : NULL;
}
