/*
 * A host author's smallest program: loads the installed library by the path its package
 * gives, finds the exports, prints the class names and makes and destroys one object. The
 * program also links the library, so the export it links must be the one it loads.
 */
#include <dlfcn.h>
#include <dorvane/hostapi.h>
#include <stdio.h>
#include <string.h>

/* ISO C converts no object pointer to a function pointer: the address is copied instead. */
static void FindExport(void* library, const char* name, void* function_pointer) {
  void* address = dlsym(library, name);
  memcpy(function_pointer, &address, sizeof address);
}

int main(void) {
  void* library = dlopen(DORVANE_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  if (library == NULL) {
    fprintf(stderr, "cannot load %s: %s\n", DORVANE_LIBRARY, dlerror());
    return 1;
  }
  DvGetClassNamesFn get_class_names = NULL;
  DvGetClassObjectFn get_class_object = NULL;
  DvDestroyObjectFn destroy_object = NULL;
  FindExport(library, "GetClassNames", &get_class_names);
  FindExport(library, "GetClassObject", &get_class_object);
  FindExport(library, "DestroyObject", &destroy_object);
  if (get_class_names == NULL || get_class_object == NULL || destroy_object == NULL) {
    fprintf(stderr, "%s lacks an export\n", DORVANE_LIBRARY);
    return 1;
  }
  if (get_class_names != &GetClassNames) {
    fprintf(stderr, "the linked library is not the one at %s\n", DORVANE_LIBRARY);
    return 1;
  }

  const DvChar16* names = get_class_names();
  char ascii[64];
  size_t length = 0;
  for (; names[length] != 0 && names[length] < 0x80 && length + 1 < sizeof ascii; ++length)
    ascii[length] = (char)names[length];
  ascii[length] = '\0';
  printf("%s\n", ascii);

  TComponentHandle* handle = NULL;
  if (get_class_object(names, &handle) != 1 || handle == NULL) {
    fprintf(stderr, "no object of class %s\n", ascii);
    return 1;
  }
  destroy_object(&handle);
  dlclose(library);
  return 0;
}
