/* The floor of a run that reads and rewrites files: only the I/O that no
 * implementation can avoid, in the order the steps are given.
 *
 *   read:PATH     read the whole file
 *   rewrite:PATH  read the whole file, write it to PATH.floor, fsync it,
 *                 rename it over PATH and fsync the folder
 *   change:PATH,PATH,...
 *                 the least a change of several files of one folder needs
 *                 to be all or nothing when the run is killed or the power
 *                 fails: read each file and write it to PATH.floor with an
 *                 fsync; fsync the folder, so that their names are on disk
 *                 before the record; write a record naming them in the
 *                 folder, fsync it and the folder; rename each; fsync the
 *                 folder; remove the record
 *   list:PATH     read the names of the folder PATH
 *   run:PATH      run the program PATH without arguments and wait for it
 *   out:BYTES     write BYTES bytes to standard output
 *
 * Exits 0, or 1 after a message when a step fails. */
#define _POSIX_C_SOURCE 200809L
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

static char* buffer;
static size_t capacity;

static int Fail(const char* step, const char* path) {
  fprintf(stderr, "floor_io: %s %s: %s\n", step, path, strerror(errno));
  return 1;
}

/* Reads the file at path into buffer; returns its size, or -1. */
static long ReadAll(const char* path) {
  int fd = open(path, O_RDONLY);
  if (fd < 0) return -1;
  size_t size = 0;
  for (;;) {
    if (size == capacity) {
      capacity = capacity ? capacity * 2 : 1 << 16;
      buffer = realloc(buffer, capacity);
      if (buffer == NULL) exit(1);
    }
    ssize_t n = read(fd, buffer + size, capacity - size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      close(fd);
      return -1;
    }
    if (n == 0) break;
    size += (size_t)n;
  }
  close(fd);
  return (long)size;
}

static int WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    data += n;
    size -= (size_t)n;
  }
  return 0;
}

/* The folder of path, into folder (4096 bytes). */
static void FolderOf(const char* path, char* folder) {
  snprintf(folder, 4096, "%s", path);
  char* slash = strrchr(folder, '/');
  if (slash != NULL) {
    *slash = '\0';
  } else {
    snprintf(folder, 4096, ".");
  }
}

static int SyncFolder(const char* folder) {
  int dir = open(folder, O_RDONLY | O_DIRECTORY);
  if (dir < 0 || fsync(dir) != 0) return Fail("sync", folder);
  close(dir);
  return 0;
}

static int Rewrite(const char* path) {
  long size = ReadAll(path);
  if (size < 0) return Fail("read", path);
  char temporary[4096];
  snprintf(temporary, sizeof temporary, "%s.floor", path);
  int fd = open(temporary, O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return Fail("create", temporary);
  if (WriteAll(fd, buffer, (size_t)size) != 0 || fsync(fd) != 0) {
    close(fd);
    return Fail("write", temporary);
  }
  if (close(fd) != 0 || rename(temporary, path) != 0) return Fail("rename", temporary);
  char folder[4096];
  FolderOf(path, folder);
  return SyncFolder(folder);
}

static int Change(char* list) {
  char* paths[16];
  int count = 0;
  for (char* path = strtok(list, ","); path != NULL && count < 16; path = strtok(NULL, ",")) {
    paths[count++] = path;
  }
  if (count == 0) return 0;
  char temporary[4096];
  char record[4096 + 16];
  char text[16 * 4200];
  size_t used = 0;
  for (int i = 0; i < count; ++i) {
    long size = ReadAll(paths[i]);
    if (size < 0) return Fail("read", paths[i]);
    snprintf(temporary, sizeof temporary, "%s.floor", paths[i]);
    int fd = open(temporary, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return Fail("create", temporary);
    if (WriteAll(fd, buffer, (size_t)size) != 0 || fsync(fd) != 0 || close(fd) != 0) {
      return Fail("write", temporary);
    }
    used += (size_t)snprintf(text + used, sizeof text - used, "%s %s\n", paths[i], temporary);
  }
  char folder[4096];
  FolderOf(paths[0], folder);
  if (SyncFolder(folder) != 0) return 1;
  snprintf(record, sizeof record, "%s/floor.record", folder);
  int fd = open(record, O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0) return Fail("create", record);
  if (WriteAll(fd, text, used) != 0 || fsync(fd) != 0 || close(fd) != 0) {
    return Fail("write", record);
  }
  if (SyncFolder(folder) != 0) return 1;
  for (int i = 0; i < count; ++i) {
    snprintf(temporary, sizeof temporary, "%s.floor", paths[i]);
    if (rename(temporary, paths[i]) != 0) return Fail("rename", temporary);
  }
  if (SyncFolder(folder) != 0) return 1;
  if (unlink(record) != 0) return Fail("remove", record);
  return 0;
}

static int List(const char* path) {
  DIR* folder = opendir(path);
  if (folder == NULL) return Fail("list", path);
  long names = 0;
  errno = 0;
  while (readdir(folder) != NULL) ++names;
  int failed = errno != 0 ? Fail("list", path) : 0;
  closedir(folder);
  return failed || names < 2;
}

static int Run(const char* path) {
  char* argv[] = {(char*)path, NULL};
  pid_t pid;
  int status;
  errno = posix_spawn(&pid, path, NULL, NULL, argv, environ);
  if (errno != 0) return Fail("run", path);
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return Fail("wait", path);
  }
  return 0;
}

static int Out(long bytes) {
  static char block[1 << 16];
  memset(block, 'x', sizeof block);
  while (bytes > 0) {
    size_t chunk = bytes < (long)sizeof block ? (size_t)bytes : sizeof block;
    if (WriteAll(STDOUT_FILENO, block, chunk) != 0) return Fail("write", "stdout");
    bytes -= (long)chunk;
  }
  return 0;
}

int main(int argc, char* argv[]) {
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    int failed;
    if (strncmp(arg, "read:", 5) == 0) {
      failed = ReadAll(arg + 5) < 0 ? Fail("read", arg + 5) : 0;
    } else if (strncmp(arg, "rewrite:", 8) == 0) {
      failed = Rewrite(arg + 8);
    } else if (strncmp(arg, "change:", 7) == 0) {
      failed = Change(argv[i] + 7);
    } else if (strncmp(arg, "list:", 5) == 0) {
      failed = List(arg + 5);
    } else if (strncmp(arg, "run:", 4) == 0) {
      failed = Run(arg + 4);
    } else if (strncmp(arg, "out:", 4) == 0) {
      failed = Out(strtol(arg + 4, NULL, 10));
    } else {
      fprintf(stderr, "floor_io: unknown step %s\n", arg);
      failed = 1;
    }
    if (failed) return 1;
  }
  return 0;
}
