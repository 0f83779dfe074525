// The runtime's error numbers: what runtime_error takes, error_message names and the
// dialogs show. Errors below 256 wait for the next statement boundary; the critical
// range and the out-of-memory sites end the program.
#pragma once

enum error_number : int {
    err_illegal_function_call = 5,
    err_division_by_zero = 11,
    err_bad_file_name_or_number = 52,
    err_file_not_found = 53,
    err_bad_file_mode = 54,
    err_file_already_open = 55,
    err_bad_record_length = 59,
    err_disk_full = 61,
    err_bad_record_number = 63,
    err_bad_file_name = 64,
    err_device_unavailable = 68,
    err_permission_denied = 70,
    err_path_file_access = 75,
    err_path_not_found = 76,
    // Immediate: the program ends at once with a system-modal box.
    err_out_of_memory = 257,
    err_invalid_handle = 258,
    // Critical: shown with an OK box at the statement boundary, then the program ends.
    err_critical_first = 300,
    err_source_memory_freed = 305,
    err_critical_last = 313,
    // Out of memory at a numbered site: immediate, shown as "Critical Error #<n - 500>".
    err_out_of_memory_site_first = 502,
    err_out_of_memory_image_table = 502,
    err_out_of_memory_image_free_list = 503,
    err_out_of_memory_descriptors = 508,
    err_out_of_memory_segment_list = 509,
    err_out_of_memory_heap_list = 510,
    err_out_of_memory_temp_list = 511,
    err_out_of_memory_string_heap = 512,
    err_out_of_memory_string_segment = 513,
    err_out_of_memory_permanent_string = 514,
    err_out_of_memory_fixed_string = 515,
    err_out_of_memory_files = 516,
    err_out_of_memory_site_last = 518,
};
