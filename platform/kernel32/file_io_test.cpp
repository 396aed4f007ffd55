// SPDX-License-Identifier: MIT
// Conformance of the file handle calls: CreateFileA dispositions and share modes (within one
// process and across two), ReadFile/WriteFile with the handle's buffer, SetFilePointer,
// GetFileSize and CloseHandle.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/hostcalls.h"
#include "platform/kernel32/child_holder_test_util.h"
#include "platform/testing/testing.h"
#include "windows.h"

using platform::testing::ChildHolder;
using platform::testing::TempMachine;

namespace {

// Tests of the Win32 file calls, run against files laid out on a TempMachine that every test
// builds for itself. A test writes a file through the machine, opens it by its Windows path,
// mostly through Open, and then checks results, the last error and the bytes left on the machine.
// Before a call whose error matters the last error is set to 0xdeadbeef, so the code checked
// afterwards must come from that call. Several tests depend on the order in which handles are
// closed, since an open handle's share mode restricts the opens that follow.
HANDLE Open(const char* path, DWORD access, DWORD share, DWORD disposition) {
  return CreateFileA(path, access, share, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Reads until a successful read returns zero bytes, which is how the end of a file shows. The
// chunk must not be 0, as a read of nothing would look like the end at once. A failed read gives a
// marker string that matches no expected content, so the caller's comparison fails.
std::string ReadAll(HANDLE h, DWORD chunk) {
  std::string out;
  std::vector<char> buf(chunk);
  for (;;) {
    // Preset to nonzero, so a ReadFile that left the count unset could not pass for the end of the
    // file.
    DWORD got = 0xdeadbeef;
    if (!ReadFile(h, buf.data(), chunk, &got, nullptr)) return "<read failed>";
    if (got == 0) return out;
    out.append(buf.data(), got);
  }
}

// Runs the five dispositions, each with the file present and absent. Two calls succeed and still
// report ERROR_ALREADY_EXISTS: CREATE_ALWAYS and OPEN_ALWAYS on an existing file. The values 0 and
// 6 lie just outside the valid range of 1 to 5 and must leave the file as it was.
TEST(CreateFileA, DispositionsOnExistingAndMissingFiles) {
  struct Case {
    DWORD disposition;
    bool exists;
    bool opens;
    DWORD error;          // last error after the call
    const char* content;  // the file afterwards (null: no file)
  } cases[] = {
      {OPEN_EXISTING, true, true, ERROR_SUCCESS, "old"},
      {OPEN_EXISTING, false, false, ERROR_FILE_NOT_FOUND, nullptr},
      {CREATE_NEW, true, false, ERROR_FILE_EXISTS, "old"},
      {CREATE_NEW, false, true, ERROR_SUCCESS, ""},
      {CREATE_ALWAYS, true, true, ERROR_ALREADY_EXISTS, ""},
      {CREATE_ALWAYS, false, true, ERROR_SUCCESS, ""},
      {OPEN_ALWAYS, true, true, ERROR_ALREADY_EXISTS, "old"},
      {OPEN_ALWAYS, false, true, ERROR_SUCCESS, ""},
      {TRUNCATE_EXISTING, true, true, ERROR_SUCCESS, ""},
      {TRUNCATE_EXISTING, false, false, ERROR_FILE_NOT_FOUND, nullptr},
      {0, true, false, ERROR_INVALID_PARAMETER, "old"},
      {6, true, false, ERROR_INVALID_PARAMETER, "old"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "disposition " << c.disposition << " exists " << c.exists);
    // A new machine per case, since a file created by one case would spoil a later one that
    // expects it missing.
    TempMachine m;
    if (c.exists) m.Write("C:\\f.txt", "old");
    SetLastError(0xdeadbeef);
    HANDLE h = Open("C:\\f.txt", GENERIC_READ | GENERIC_WRITE, 0, c.disposition);
    // Checked before CloseHandle or any other call can change it. The successful cases expect
    // ERROR_SUCCESS here, so a successful open must reset the last error rather than leave the
    // preset value.
    EXPECT_EQ(c.error, GetLastError());
    EXPECT_EQ(c.opens, h != INVALID_HANDLE_VALUE);
    if (h != INVALID_HANDLE_VALUE) {
      EXPECT_TRUE(CloseHandle(h));
    }
    // A null content means that no file may exist; an empty string means that the file exists with
    // no bytes.
    EXPECT_EQ(c.content != nullptr, m.Exists("C:\\f.txt"));
    if (c.content) {
      EXPECT_EQ(c.content, m.Read("C:\\f.txt"));
    }
  }
}

// Pairs each kind of refusal with its error code. A missing folder or drive gives
// ERROR_PATH_NOT_FOUND, not ERROR_FILE_NOT_FOUND. CREATE_ALWAYS on the read-only file is refused
// even with GENERIC_READ alone, because it would replace the content.
TEST(CreateFileA, RefusesFoldersReadOnlyFilesForWritingAndMissingFolders) {
  TempMachine m;
  m.Write("C:\\ro.txt", "keep");
  ASSERT_TRUE(SetFileAttributesA("C:\\ro.txt", FILE_ATTRIBUTE_READONLY));
  m.MakeFolder("C:\\Dir");
  struct Case {
    const char* path;
    DWORD access;
    DWORD disposition;
    DWORD error;
  } cases[] = {
      {"C:\\Dir", GENERIC_READ, OPEN_EXISTING, ERROR_ACCESS_DENIED},
      {"C:\\", GENERIC_READ, OPEN_EXISTING, ERROR_ACCESS_DENIED},
      {"C:\\ro.txt", GENERIC_WRITE, OPEN_EXISTING, ERROR_ACCESS_DENIED},
      {"C:\\ro.txt", GENERIC_READ, CREATE_ALWAYS, ERROR_ACCESS_DENIED},
      {"C:\\Missing\\f.txt", GENERIC_WRITE, CREATE_ALWAYS, ERROR_PATH_NOT_FOUND},
      {"C:\\Dir\\a?.txt", GENERIC_WRITE, CREATE_ALWAYS, ERROR_INVALID_NAME},
      {"Q:\\f.txt", GENERIC_WRITE, CREATE_ALWAYS, ERROR_PATH_NOT_FOUND},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    SetLastError(0xdeadbeef);
    EXPECT_EQ(INVALID_HANDLE_VALUE, Open(c.path, c.access, 0, c.disposition));
    EXPECT_EQ(c.error, GetLastError());
  }
  // The refused CREATE_ALWAYS must not have emptied the file on its way to failing.
  EXPECT_EQ("keep", m.Read("C:\\ro.txt"));
  HANDLE h = Open("C:\\ro.txt", GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
  ASSERT_NE(INVALID_HANDLE_VALUE, h);
  // Four bytes in chunks of 3 arrive as 3, then 1, then 0.
  EXPECT_EQ("keep", ReadAll(h, 3));
  CloseHandle(h);
}

// Sharing is checked both ways: the second open's access against what the first shares, and the
// first's access against what the second shares. With W, SR followed by R, SR the first allows the
// reading, but the second does not allow the writing already open, so it fails; adding SW to the
// second makes it pass.
TEST(CreateFileA, ShareModesBetweenTwoOpens) {
  const DWORD R = GENERIC_READ, W = GENERIC_WRITE, SR = FILE_SHARE_READ, SW = FILE_SHARE_WRITE;
  struct Case {
    DWORD access1, share1, access2, share2;
    bool second;
  } cases[] = {
      {R, SR, R, SR, true},           {R, SR, W, SR | SW, false},  // the first does not share writing
      {R, SR | SW, W, SR | SW, true}, {R, 0, R, SR | SW, false},   // the first shares nothing
      {W, SR, R, SR, false},                                       // the second would not share the first's writing
      {W, SR, R, SR | SW, true},      {R | W, SR, R, SR | SW, true}, {R | W, SR, R | W, SR | SW, false},
      {0, 0, R | W, 0, true},  // an open for no data access takes no part
      {R | W, 0, 0, 0, true},
  };
  for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(i);
    TempMachine m;
    m.Write("C:\\f.bin", "data");
    HANDLE first = Open("C:\\f.bin", c.access1, c.share1, OPEN_EXISTING);
    ASSERT_NE(INVALID_HANDLE_VALUE, first);
    SetLastError(0xdeadbeef);
    HANDLE second = Open("C:\\f.bin", c.access2, c.share2, OPEN_EXISTING);
    EXPECT_EQ(c.second, second != INVALID_HANDLE_VALUE);
    // A second handle that did open is closed here, before the third open. Left open, the R | W
    // one with share mode 0 would refuse it.
    if (second == INVALID_HANDLE_VALUE) EXPECT_EQ(static_cast<DWORD>(ERROR_SHARING_VIOLATION), GetLastError());
    else CloseHandle(second);
    CloseHandle(first);
    // Closing the first lifts its restrictions.
    HANDLE again = Open("C:\\f.bin", c.access2, c.share2, OPEN_EXISTING);
    EXPECT_NE(INVALID_HANDLE_VALUE, again);
    CloseHandle(again);
  }
}

TEST(CreateFileA, ShareModesHoldAcrossProcesses) {
  TempMachine m;
  m.Write("C:\\held.txt", "x");
  // The callback does not close the handle it opens, so the file stays held until Release() below.
  // Its result tells only whether the open worked.
  ChildHolder child([] {
    return CreateFileA("C:\\held.txt", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                       nullptr) != INVALID_HANDLE_VALUE;
  });
  ASSERT_TRUE(child.ready());
  SetLastError(0xdeadbeef);
  EXPECT_EQ(INVALID_HANDLE_VALUE,
            Open("C:\\held.txt", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING));
  EXPECT_EQ(static_cast<DWORD>(ERROR_SHARING_VIOLATION), GetLastError());
  SetLastError(0xdeadbeef);
  // The child's open shares reading but not deletion, so the file cannot be deleted under it.
  EXPECT_FALSE(DeleteFileA("C:\\held.txt"));
  EXPECT_EQ(static_cast<DWORD>(ERROR_SHARING_VIOLATION), GetLastError());
  // Replacing it is refused before anything of it is lost.
  SetLastError(0xdeadbeef);
  EXPECT_EQ(INVALID_HANDLE_VALUE, Open("C:\\held.txt", GENERIC_WRITE, FILE_SHARE_READ, CREATE_ALWAYS));
  EXPECT_EQ(static_cast<DWORD>(ERROR_SHARING_VIOLATION), GetLastError());
  EXPECT_EQ("x", m.Read("C:\\held.txt"));
  // Two readers that share reading get along. This reader does not share writing, so it would also
  // be refused if one of the failed write opens above had stayed registered.
  HANDLE reader = Open("C:\\held.txt", GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
  EXPECT_NE(INVALID_HANDLE_VALUE, reader);
  // Must come before the delete below, which this process's own reader would otherwise block.
  CloseHandle(reader);
  child.Release();
  EXPECT_TRUE(DeleteFileA("C:\\held.txt"));
  EXPECT_FALSE(m.Exists("C:\\held.txt"));
}

TEST(CloseHandle, UnknownAndClosedHandlesFail) {
  TempMachine m;
  m.Write("C:\\f.txt", "x");
  HANDLE h = Open("C:\\f.txt", GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
  ASSERT_NE(INVALID_HANDLE_VALUE, h);
  EXPECT_TRUE(CloseHandle(h));
  // Three ways to be invalid: a handle already closed, a null one, and a number that no open
  // returned.
  for (HANDLE bad : {h, static_cast<HANDLE>(nullptr), reinterpret_cast<HANDLE>(0x12345678)}) {
    SetLastError(0xdeadbeef);
    EXPECT_FALSE(CloseHandle(bad));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_HANDLE), GetLastError());
  }
  char c;
  DWORD got = 0xdeadbeef;
  SetLastError(0xdeadbeef);
  EXPECT_FALSE(ReadFile(h, &c, 1, &got, nullptr));
  EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_HANDLE), GetLastError());
  // A failed read still sets the count to 0, so a caller that looks only at the count sees no
  // data.
  EXPECT_EQ(0u, got);
}

TEST(ReadFile, FileCutAtEveryLengthReadBackInSmallPieces) {
  TempMachine m;
  std::string content;
  // As 7 and 26 share no factor, the pattern runs through all 26 letters before repeating. Neither
  // 4096 nor 8192 is a multiple of 26, so data taken from the wrong buffer-sized block would not
  // match.
  for (int i = 0; i < 9000; ++i) content += static_cast<char>('a' + (i * 7) % 26);
  // Every length around the buffer's edges, and a sample of the rest.
  std::vector<size_t> lengths;
  for (size_t n = 0; n <= content.size(); n += (n < 40 || (n > 4085 && n < 4105) || (n > 8185 && n < 8200)) ? 1 : 97)
    lengths.push_back(n);
  for (size_t n : lengths) {
    m.Write("C:\\cut.bin", content.substr(0, n));
    // The small sizes reach different branches of FileObject::Copy: 1 is a plain byte, 2 and 3 use
    // two-byte blocks (overlapping for 3), and 4 uses four-byte blocks. 4096 equals kBufferSize
    // and 5000 exceeds it.
    for (DWORD chunk : {1u, 2u, 3u, 4u, 4096u, 5000u}) {
      // A new handle for each chunk size starts at position 0 with nothing read ahead.
      HANDLE h = Open("C:\\cut.bin", GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
      ASSERT_NE(INVALID_HANDLE_VALUE, h);
      ASSERT_EQ(content.substr(0, n), ReadAll(h, chunk)) << "length " << n << " chunk " << chunk;
      CloseHandle(h);
    }
  }
}

TEST(ReadFile, SmallReadsShareOneHostRead) {
  TempMachine m;
  m.Write("C:\\many.bin", std::string(4000, 'z'));
  HANDLE h = Open("C:\\many.bin", GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
  ASSERT_NE(INVALID_HANDLE_VALUE, h);
  // Taken after the open, so that only host reads made by the loop are counted.
  unsigned before = platform::HostCallCount(platform::HC_READ);
  for (int i = 0; i < 1000; ++i) {
    char two[4];
    DWORD got = 0;
    ASSERT_TRUE(ReadFile(h, two, i % 2 ? 2 : 4, &got, nullptr));
    ASSERT_EQ(i % 2 ? 2u : 4u, got);
  }
  // The loop takes 500 * 4 + 500 * 2 = 3000 bytes, less than both the 4000-byte file and the
  // 4096-byte buffer, so one fill can serve it; the limit leaves room for one more.
  EXPECT_LE(platform::HostCallCount(platform::HC_READ) - before, 2u);
  CloseHandle(h);
}

TEST(ReadFile, AccessIsCheckedAndEndOfFileReadsNothing) {
  TempMachine m;
  m.Write("C:\\f.txt", "ab");
  HANDLE w = Open("C:\\f.txt", GENERIC_WRITE, FILE_SHARE_READ, OPEN_EXISTING);
  ASSERT_NE(INVALID_HANDLE_VALUE, w);
  char buf[4];
  DWORD got = 0xdeadbeef;
  SetLastError(0xdeadbeef);
  EXPECT_FALSE(ReadFile(w, buf, 1, &got, nullptr));
  EXPECT_EQ(static_cast<DWORD>(ERROR_ACCESS_DENIED), GetLastError());
  // Has to precede the next open, which shares only reading and would be refused while a writer is
  // open.
  CloseHandle(w);
  HANDLE r = Open("C:\\f.txt", GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
  ASSERT_NE(INVALID_HANDLE_VALUE, r);
  DWORD put = 0xdeadbeef;
  SetLastError(0xdeadbeef);
  EXPECT_FALSE(WriteFile(r, "x", 1, &put, nullptr));
  EXPECT_EQ(static_cast<DWORD>(ERROR_ACCESS_DENIED), GetLastError());
  EXPECT_EQ(0u, put);
  EXPECT_TRUE(ReadFile(r, buf, 4, &got, nullptr));
  // Asking for 4 bytes when 2 remain is a success with a short count, not an error.
  EXPECT_EQ(2u, got);
  got = 0xdeadbeef;
  EXPECT_TRUE(ReadFile(r, buf, 4, &got, nullptr));  // at the end: success, nothing read
  EXPECT_EQ(0u, got);
  CloseHandle(r);
}

// Threads reading one handle take turns: each record of the file is read by exactly one of
// them, whole, however their small reads and the refills of the read-ahead interleave.
TEST(ReadFile, ThreadsSharingAHandleReadEachRecordOnce) {
  TempMachine m;
  constexpr uint32_t kRecords = 300000;  // 2.4 MB: refills of the largest read-ahead too
  std::string content;
  for (uint32_t i = 0; i < kRecords; ++i) {
    // A number and its complement: a record put together from halves of two different ones fails
    // the check in the threads.
    uint32_t record[2] = {i, ~i};
    content.append(reinterpret_cast<const char*>(record), sizeof record);
  }
  m.Write("C:\\records.bin", content);
  HANDLE h = Open("C:\\records.bin", GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
  ASSERT_NE(INVALID_HANDLE_VALUE, h);
  constexpr int kThreads = 4;
  // Each thread writes only its own slot here and in torn, so neither needs a lock; the slots are
  // read after the joins.
  std::vector<std::vector<uint32_t>> seen(kThreads);
  std::vector<int> torn(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&, t] {
      for (;;) {
        uint32_t record[2] = {0, 0};
        DWORD got = 0;
        // A failed read ends the thread without a report of its own; the records it leaves unread
        // show up as a count of 0 at the end.
        if (!ReadFile(h, record, sizeof record, &got, nullptr) || got == 0) return;
        if (got != sizeof record || record[1] != ~record[0]) ++torn[t];
        else seen[t].push_back(record[0]);
      }
    });
  for (std::thread& t : threads) t.join();
  CloseHandle(h);
  std::vector<int> times(kRecords, 0);
  for (int t = 0; t < kThreads; ++t) {
    EXPECT_EQ(torn[t], 0) << "thread " << t;
    for (uint32_t i : seen[t]) {
      // Guards the index below, as the number came out of the file.
      ASSERT_LT(i, kRecords);
      ++times[i];
    }
  }
  // A count of 0 is a record that was lost, 2 one that was handed to two reads.
  for (uint32_t i = 0; i < kRecords; ++i) ASSERT_EQ(times[i], 1) << "record " << i;
}

// A handle closed by another thread while this one reads through it: the reads that got in
// before the close are whole, and the first after it fails as a closed handle does.
TEST(ReadFile, HandleClosedByAnotherThreadMidway) {
  TempMachine m;
  m.Write("C:\\long.bin", std::string(1 << 20, 'q'));
  HANDLE h = Open("C:\\long.bin", GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
  ASSERT_NE(INVALID_HANDLE_VALUE, h);
  // Atomic because the main thread polls it during the run. error and wrong are plain, as they are
  // looked at only after the join.
  std::atomic<int> reads{0};
  DWORD error = 0, wrong = 0;
  std::thread reader([&] {
    for (;;) {
      char two[2] = {0, 0};
      DWORD got = 0xdeadbeef;
      SetLastError(0xdeadbeef);
      if (!ReadFile(h, two, 2, &got, nullptr)) {
        error = GetLastError();
        if (got != 0) ++wrong;
        return;
      }
      if (got == 0) return;  // the end, before the close: the test below says so
      if (got != 2 || two[0] != 'q' || two[1] != 'q') ++wrong;
      ++reads;
    }
  });
  while (reads.load() < 1000) std::this_thread::yield();
  // By now at least 1000 reads have succeeded, and the reader may be inside ReadFile at this
  // moment; the close must still succeed.
  EXPECT_TRUE(CloseHandle(h));
  reader.join();
  EXPECT_EQ(wrong, 0u);
  EXPECT_EQ(error, static_cast<DWORD>(ERROR_INVALID_HANDLE));
  // The file holds 1048576 / 2 = 524288 reads. Reaching that many means that the close came too
  // late to test anything.
  EXPECT_LT(reads.load(), (1 << 20) / 2) << "the reader got to the end before the close";
}

TEST(WriteFile, WritesAndSeeksKeepReadsCoherent) {
  TempMachine m;
  m.Write("C:\\f.txt", "0123456789");
  HANDLE h = Open("C:\\f.txt", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING);
  HANDLE other = Open("C:\\f.txt", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING);
  ASSERT_NE(INVALID_HANDLE_VALUE, h);
  ASSERT_NE(INVALID_HANDLE_VALUE, other);
  char buf[16] = {};
  DWORD n = 0;
  ASSERT_TRUE(ReadFile(h, buf, 2, &n, nullptr));      // fills the buffer
  ASSERT_TRUE(ReadFile(other, buf, 1, &n, nullptr));  // and the other handle's
  ASSERT_TRUE(WriteFile(h, "AB", 2, &n, nullptr));    // at position 2
  EXPECT_EQ(2u, n);
  EXPECT_EQ(4u, SetFilePointer(h, 0, nullptr, FILE_CURRENT));
  ASSERT_TRUE(ReadFile(h, buf, 3, &n, nullptr));
  EXPECT_EQ("456", std::string(buf, n));
  // This handle stands at 1 and read ahead "1234..." before the write. The write went through h,
  // yet it moves the process-wide write count, so the old bytes no longer match bufferEpoch_ and
  // must be read again.
  ASSERT_TRUE(ReadFile(other, buf, 4, &n, nullptr));
  EXPECT_EQ("1AB4", std::string(buf, n));
  EXPECT_EQ(0u, SetFilePointer(h, 0, nullptr, FILE_BEGIN));
  EXPECT_EQ("01AB456789", ReadAll(h, 3));
  // The position becomes 10 + 2 = 12 while the file keeps its 10 bytes. Writing one byte there
  // makes the size 13, with zeros at 10 and 11.
  EXPECT_EQ(12u, SetFilePointer(h, 2, nullptr, FILE_END));  // beyond the end; a write fills
  ASSERT_TRUE(WriteFile(h, "!", 1, &n, nullptr));
  EXPECT_EQ(13u, GetFileSize(h, nullptr));
  CloseHandle(h);
  CloseHandle(other);
  // The length is given because the literal contains zero bytes, at which a plain C string would
  // end.
  EXPECT_EQ(std::string("01AB456789\0\0!", 13), m.Read("C:\\f.txt"));
}

TEST(SetFilePointer, HighPartNegativeSeeksAndBadMethods) {
  TempMachine m;
  m.Write("C:\\f.txt", "0123456789");
  HANDLE h = Open("C:\\f.txt", GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
  ASSERT_NE(INVALID_HANDLE_VALUE, h);
  EXPECT_EQ(5u, SetFilePointer(h, 5, nullptr, FILE_BEGIN));

  SetLastError(0xdeadbeef);
  // 5 - 6 = -1. Without a high part the distance is a signed 32-bit value.
  EXPECT_EQ(INVALID_SET_FILE_POINTER, SetFilePointer(h, -6, nullptr, FILE_CURRENT));
  EXPECT_EQ(static_cast<DWORD>(ERROR_NEGATIVE_SEEK), GetLastError());
  EXPECT_EQ(5u, SetFilePointer(h, 0, nullptr, FILE_CURRENT));  // unchanged by the failure

  LONG high = 1;  // 4 GiB + 3
  // The high part is both input and output: 1 and 3 make 0x100000003. Going past the end of a
  // 10-byte file is allowed, even for a handle that only reads.
  EXPECT_EQ(3u, SetFilePointer(h, 3, &high, FILE_BEGIN));
  EXPECT_EQ(1, high);
  high = 0;
  // Moving by 0 asks for the position; the low half is returned and the high half replaces the 0
  // passed in.
  EXPECT_EQ(0x100000003ull & 0xFFFFFFFFu, SetFilePointer(h, 0, &high, FILE_CURRENT));
  EXPECT_EQ(1, high);

  high = -1;  // -1 as a 64-bit distance
  SetLastError(0xdeadbeef);
  EXPECT_EQ(INVALID_SET_FILE_POINTER, SetFilePointer(h, -1, &high, FILE_BEGIN));
  EXPECT_EQ(static_cast<DWORD>(ERROR_NEGATIVE_SEEK), GetLastError());
  // A position whose low part is all ones: the result looks like failure, the last error is 0.
  high = 0;
  SetLastError(0xdeadbeef);
  // With a high part given, the low part counts as unsigned: 0 and 0xFFFFFFFF make 4294967295, a
  // valid position. Only the last error tells this result from a failure.
  EXPECT_EQ(INVALID_SET_FILE_POINTER, SetFilePointer(h, static_cast<LONG>(0xFFFFFFFF), &high, FILE_BEGIN));
  EXPECT_EQ(static_cast<DWORD>(ERROR_SUCCESS), GetLastError());
  EXPECT_EQ(0, high);

  SetLastError(0xdeadbeef);
  // The methods are 0 to 2, so 3 is the first invalid one.
  EXPECT_EQ(INVALID_SET_FILE_POINTER, SetFilePointer(h, 0, nullptr, 3));
  EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), GetLastError());
  SetLastError(0xdeadbeef);
  EXPECT_EQ(INVALID_SET_FILE_POINTER, SetFilePointer(nullptr, 0, nullptr, FILE_BEGIN));
  EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_HANDLE), GetLastError());

  DWORD sizeHigh = 0xdeadbeef;
  // Still 10 although the position is now near 4 GiB: seeking alone does not lengthen the file.
  EXPECT_EQ(10u, GetFileSize(h, &sizeHigh));
  EXPECT_EQ(0u, sizeHigh);
  CloseHandle(h);
}

}  // namespace
