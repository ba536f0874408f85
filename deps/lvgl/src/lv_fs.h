/* File systems behind drive letters ("S:/path"), and the stdio driver on drive "S". */
#ifndef LV_FS_H
#define LV_FS_H

#include "src/lv_misc.h"

typedef enum {
    LV_FS_RES_OK = 0,
    LV_FS_RES_HW_ERR,
    LV_FS_RES_FS_ERR,
    LV_FS_RES_NOT_EX,
    LV_FS_RES_FULL,
    LV_FS_RES_LOCKED,
    LV_FS_RES_DENIED,
    LV_FS_RES_BUSY,
    LV_FS_RES_TOUT,
    LV_FS_RES_NOT_IMP,
    LV_FS_RES_OUT_OF_MEM,
    LV_FS_RES_INV_PARAM,
    LV_FS_RES_UNKNOWN,
} lv_fs_res_t;

typedef enum { LV_FS_MODE_WR = 0x01, LV_FS_MODE_RD = 0x02 } lv_fs_mode_t;
typedef enum { LV_FS_SEEK_SET = 0, LV_FS_SEEK_CUR = 1, LV_FS_SEEK_END = 2 } lv_fs_whence_t;

typedef struct _lv_fs_drv_t {
    char letter;
    bool (*ready_cb)(struct _lv_fs_drv_t* drv);
    void* (*open_cb)(struct _lv_fs_drv_t* drv, const char* path, lv_fs_mode_t mode);
    lv_fs_res_t (*close_cb)(struct _lv_fs_drv_t* drv, void* file_p);
    lv_fs_res_t (*read_cb)(struct _lv_fs_drv_t* drv, void* file_p, void* buf, uint32_t btr, uint32_t* br);
    lv_fs_res_t (*write_cb)(struct _lv_fs_drv_t* drv, void* file_p, const void* buf, uint32_t btw, uint32_t* bw);
    lv_fs_res_t (*seek_cb)(struct _lv_fs_drv_t* drv, void* file_p, uint32_t pos, lv_fs_whence_t whence);
    lv_fs_res_t (*tell_cb)(struct _lv_fs_drv_t* drv, void* file_p, uint32_t* pos_p);
    void* (*dir_open_cb)(struct _lv_fs_drv_t* drv, const char* path);
    lv_fs_res_t (*dir_read_cb)(struct _lv_fs_drv_t* drv, void* rddir_p, char* fn);
    lv_fs_res_t (*dir_close_cb)(struct _lv_fs_drv_t* drv, void* rddir_p);
    void* user_data;
} lv_fs_drv_t;

typedef struct {
    void* file_d;
    lv_fs_drv_t* drv;
} lv_fs_file_t;

typedef struct {
    void* dir_d;
    lv_fs_drv_t* drv;
} lv_fs_dir_t;

void lv_fs_drv_init(lv_fs_drv_t* drv);
/* The driver record is kept (not copied): it must outlive its use. A letter registered again is replaced. */
void lv_fs_drv_register(lv_fs_drv_t* drv);
lv_fs_drv_t* lv_fs_get_drv(char letter);
bool lv_fs_is_ready(char letter);
lv_fs_res_t lv_fs_open(lv_fs_file_t* file_p, const char* path, lv_fs_mode_t mode);
lv_fs_res_t lv_fs_close(lv_fs_file_t* file_p);
lv_fs_res_t lv_fs_read(lv_fs_file_t* file_p, void* buf, uint32_t btr, uint32_t* br);
lv_fs_res_t lv_fs_write(lv_fs_file_t* file_p, const void* buf, uint32_t btw, uint32_t* bw);
lv_fs_res_t lv_fs_seek(lv_fs_file_t* file_p, uint32_t pos, lv_fs_whence_t whence);
lv_fs_res_t lv_fs_tell(lv_fs_file_t* file_p, uint32_t* pos);
lv_fs_res_t lv_fs_dir_open(lv_fs_dir_t* rddir_p, const char* path);
/* Next entry name into fn (at least 256 bytes; folders start with '/'); "" at the end. */
lv_fs_res_t lv_fs_dir_read(lv_fs_dir_t* rddir_p, char* fn);
lv_fs_res_t lv_fs_dir_close(lv_fs_dir_t* rddir_p);
/* The registered letters in registration order, into buf (ends with 0). */
char* lv_fs_get_letters(char* buf);
/* The extension after the last '.' of the last path element, "" when none. */
const char* lv_fs_get_ext(const char* fn);
/* The driver letter of the path "X:..." or 0 when the path has none. */
char lv_fs_get_letter(const char* path);

/* Registers the stdio driver on drive "S": "S:/abs/path" opens "/abs/path". */
void lv_fs_stdio_init(void);

#endif
