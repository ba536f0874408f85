/* Drive-letter file access and the stdio driver. */
#include "src/lv_fs.h"

#include <dirent.h>
#include <stdio.h>

#include <vector>

namespace {
// Sends file and folder calls to a driver chosen by the drive letter of the path, and supplies one
// driver built on stdio and dirent. Registered drivers are kept as pointers in one list, which is
// created on first use. Opening looks up the letter and stores driver and handle in the caller's
// record; later calls use that record and no longer consult the list. Apart from ready_cb, a
// callback left null is reported as LV_FS_RES_NOT_IMP.
std::vector<lv_fs_drv_t*>& drivers() {
    static std::vector<lv_fs_drv_t*> d;
    return d;
}

/* The part after "X:" of a path. */
const char* strip_letter(const char* path) { return path + 2; }
}  // namespace

// Must run before the callbacks are filled in, as it wipes the whole record.
void lv_fs_drv_init(lv_fs_drv_t* drv) { memset(drv, 0, sizeof(*drv)); }

void lv_fs_drv_register(lv_fs_drv_t* drv) {
    for (auto& d : drivers())
        if (d->letter == drv->letter) {
            // The loop variable is a reference, so this replaces the list entry in place and the
            // letter keeps its position. Files already open still hold the earlier driver.
            d = drv;
            return;
        }
    drivers().push_back(drv);
}

lv_fs_drv_t* lv_fs_get_drv(char letter) {
    for (auto* d : drivers())
        if (d->letter == letter) return d;
    return nullptr;
}

bool lv_fs_is_ready(char letter) {
    lv_fs_drv_t* d = lv_fs_get_drv(letter);
    if (!d) return false;
    // A driver without ready_cb counts as ready.
    return d->ready_cb ? d->ready_cb(d) : true;
}

char lv_fs_get_letter(const char* path) {
    // The second character is read only when the first is not the terminator. Passing this test
    // also guarantees strip_letter two characters to skip.
    if (!path || !path[0] || path[1] != ':') return 0;
    return path[0];
}

lv_fs_res_t lv_fs_open(lv_fs_file_t* f, const char* path, lv_fs_mode_t mode) {
    // Cleared first, so after a failed open the other calls refuse the record with
    // LV_FS_RES_INV_PARAM.
    f->file_d = nullptr;
    f->drv = nullptr;
    char letter = lv_fs_get_letter(path);
    if (!letter) return LV_FS_RES_INV_PARAM;
    lv_fs_drv_t* d = lv_fs_get_drv(letter);
    if (!d) return LV_FS_RES_NOT_EX;
    if (d->ready_cb && !d->ready_cb(d)) return LV_FS_RES_HW_ERR;
    if (!d->open_cb) return LV_FS_RES_NOT_IMP;
    // The driver sees the path without its letter: "S:/a.txt" arrives as "/a.txt".
    void* h = d->open_cb(d, strip_letter(path), mode);
    // The callback can only answer null, so the cause of the failure is not known here.
    if (!h) return LV_FS_RES_UNKNOWN;
    f->file_d = h;
    f->drv = d;
    return LV_FS_RES_OK;
}

lv_fs_res_t lv_fs_close(lv_fs_file_t* f) {
    if (!f->drv || !f->file_d) return LV_FS_RES_INV_PARAM;
    lv_fs_res_t r = f->drv->close_cb ? f->drv->close_cb(f->drv, f->file_d) : LV_FS_RES_NOT_IMP;
    // The record is emptied even when closing failed, so the same handle cannot be closed twice
    // through it.
    f->file_d = nullptr;
    f->drv = nullptr;
    return r;
}

lv_fs_res_t lv_fs_read(lv_fs_file_t* f, void* buf, uint32_t btr, uint32_t* br) {
    if (br) *br = 0;
    if (!f->drv || !f->file_d || !buf) return LV_FS_RES_INV_PARAM;
    if (!f->drv->read_cb) return LV_FS_RES_NOT_IMP;
    // The driver writes to a local count, so callers may pass a null br while the callback still
    // gets a valid pointer. The count is handed on even with an error, so a partial read can be
    // seen.
    uint32_t n = 0;
    lv_fs_res_t r = f->drv->read_cb(f->drv, f->file_d, buf, btr, &n);
    if (br) *br = n;
    return r;
}

lv_fs_res_t lv_fs_write(lv_fs_file_t* f, const void* buf, uint32_t btw, uint32_t* bw) {
    if (bw) *bw = 0;
    if (!f->drv || !f->file_d || !buf) return LV_FS_RES_INV_PARAM;
    if (!f->drv->write_cb) return LV_FS_RES_NOT_IMP;
    // Works as in lv_fs_read: bw may be null, and a partial count is reported along with the
    // error.
    uint32_t n = 0;
    lv_fs_res_t r = f->drv->write_cb(f->drv, f->file_d, buf, btw, &n);
    if (bw) *bw = n;
    return r;
}

lv_fs_res_t lv_fs_seek(lv_fs_file_t* f, uint32_t pos, lv_fs_whence_t whence) {
    if (!f->drv || !f->file_d) return LV_FS_RES_INV_PARAM;
    if (!f->drv->seek_cb) return LV_FS_RES_NOT_IMP;
    return f->drv->seek_cb(f->drv, f->file_d, pos, whence);
}

lv_fs_res_t lv_fs_tell(lv_fs_file_t* f, uint32_t* pos) {
    *pos = 0;
    if (!f->drv || !f->file_d) return LV_FS_RES_INV_PARAM;
    if (!f->drv->tell_cb) return LV_FS_RES_NOT_IMP;
    return f->drv->tell_cb(f->drv, f->file_d, pos);
}

lv_fs_res_t lv_fs_dir_open(lv_fs_dir_t* r, const char* path) {
    r->dir_d = nullptr;
    r->drv = nullptr;
    char letter = lv_fs_get_letter(path);
    if (!letter) return LV_FS_RES_INV_PARAM;
    lv_fs_drv_t* d = lv_fs_get_drv(letter);
    if (!d) return LV_FS_RES_NOT_EX;
    if (!d->dir_open_cb) return LV_FS_RES_NOT_IMP;
    void* h = d->dir_open_cb(d, strip_letter(path));
    if (!h) return LV_FS_RES_UNKNOWN;
    r->dir_d = h;
    r->drv = d;
    return LV_FS_RES_OK;
}

lv_fs_res_t lv_fs_dir_read(lv_fs_dir_t* r, char* fn) {
    // An empty name also marks the end of the folder, so the result code must be checked to tell
    // an error from the end.
    fn[0] = 0;
    if (!r->drv || !r->dir_d) return LV_FS_RES_INV_PARAM;
    if (!r->drv->dir_read_cb) return LV_FS_RES_NOT_IMP;
    return r->drv->dir_read_cb(r->drv, r->dir_d, fn);
}

lv_fs_res_t lv_fs_dir_close(lv_fs_dir_t* r) {
    if (!r->drv || !r->dir_d) return LV_FS_RES_INV_PARAM;
    lv_fs_res_t res = r->drv->dir_close_cb ? r->drv->dir_close_cb(r->drv, r->dir_d) : LV_FS_RES_NOT_IMP;
    r->dir_d = nullptr;
    r->drv = nullptr;
    return res;
}

char* lv_fs_get_letters(char* buf) {
    size_t i = 0;
    // buf needs one byte per registered driver plus one for the terminator.
    for (auto* d : drivers()) buf[i++] = d->letter;
    buf[i] = 0;
    return buf;
}

const char* lv_fs_get_ext(const char* fn) {
    const char* dot = nullptr;
    for (const char* p = fn; *p; p++) {
        if (*p == '.') dot = p;
        else if (*p == '/' || *p == '\\') dot = nullptr;
    }
    return dot ? dot + 1 : "";
}

/* ---------------------------------------------------------------- stdio driver */

namespace {
void* stdio_open(lv_fs_drv_t*, const char* path, lv_fs_mode_t mode) {
    // "wb" creates or empties the file. Read and write combined matches neither test and becomes
    // "rb+", which needs an existing file and keeps its content.
    const char* m = mode == LV_FS_MODE_WR ? "wb" : mode == LV_FS_MODE_RD ? "rb" : "rb+";
    return fopen(path, m);
}
lv_fs_res_t stdio_close(lv_fs_drv_t*, void* f) {
    // Buffered data may reach the file only now, so a write error can first show up here.
    return fclose((FILE*)f) == 0 ? LV_FS_RES_OK : LV_FS_RES_FS_ERR;
}
lv_fs_res_t stdio_read(lv_fs_drv_t*, void* f, void* buf, uint32_t btr, uint32_t* br) {
    *br = (uint32_t)fread(buf, 1, btr, (FILE*)f);
    // Reaching the end of the file is no error; it shows only as a count below btr.
    return ferror((FILE*)f) ? LV_FS_RES_FS_ERR : LV_FS_RES_OK;
}
lv_fs_res_t stdio_write(lv_fs_drv_t*, void* f, const void* buf, uint32_t btw, uint32_t* bw) {
    *bw = (uint32_t)fwrite(buf, 1, btw, (FILE*)f);
    // Unlike a short read, a short write is an error.
    return *bw == btw ? LV_FS_RES_OK : LV_FS_RES_FS_ERR;
}
lv_fs_res_t stdio_seek(lv_fs_drv_t*, void* f, uint32_t pos, lv_fs_whence_t whence) {
    int w = whence == LV_FS_SEEK_CUR ? SEEK_CUR : whence == LV_FS_SEEK_END ? SEEK_END : SEEK_SET;
    return fseek((FILE*)f, (long)pos, w) == 0 ? LV_FS_RES_OK : LV_FS_RES_FS_ERR;
}
lv_fs_res_t stdio_tell(lv_fs_drv_t*, void* f, uint32_t* pos) {
    long p = ftell((FILE*)f);
    // The position stays at the 0 that lv_fs_tell stored.
    if (p < 0) return LV_FS_RES_FS_ERR;
    *pos = (uint32_t)p;
    return LV_FS_RES_OK;
}
void* stdio_dir_open(lv_fs_drv_t*, const char* path) { return opendir(path); }
lv_fs_res_t stdio_dir_read(lv_fs_drv_t*, void* d, char* fn) {
    for (;;) {
        struct dirent* e = readdir((DIR*)d);
        if (!e) {
            fn[0] = 0;
            return LV_FS_RES_OK;
        }
        if (!strcmp(e->d_name, ".") || !strcmp(e->d_name, "..")) continue;
        // Slash, up to 250 name bytes and terminator make 252 at most, within the 256 bytes
        // callers provide. Longer names are cut.
        if (e->d_type == DT_DIR) snprintf(fn, 256, "/%.250s", e->d_name);
        else snprintf(fn, 256, "%.250s", e->d_name);
        return LV_FS_RES_OK;
    }
}
lv_fs_res_t stdio_dir_close(lv_fs_drv_t*, void* d) { return closedir((DIR*)d) == 0 ? LV_FS_RES_OK : LV_FS_RES_FS_ERR; }
}  // namespace

void lv_fs_stdio_init(void) {
    // Static because the list keeps only its address. A repeated call resets this same record and
    // registers it again under 'S'.
    static lv_fs_drv_t drv;
    lv_fs_drv_init(&drv);
    drv.letter = 'S';
    drv.open_cb = stdio_open;
    drv.close_cb = stdio_close;
    drv.read_cb = stdio_read;
    drv.write_cb = stdio_write;
    drv.seek_cb = stdio_seek;
    drv.tell_cb = stdio_tell;
    drv.dir_open_cb = stdio_dir_open;
    drv.dir_read_cb = stdio_dir_read;
    drv.dir_close_cb = stdio_dir_close;
    lv_fs_drv_register(&drv);
}
