-- Patient database of the test bench: the patient table and its two stored procedures.
-- Load into the local server as its administrator (the file is plain ASCII; texts travel in
-- cp1251). On Debian, as the system's root, whom the server knows through its socket:
--   mariadb < /usr/share/velm-testbench/sql/velm.sql    (installed; sql/velm.sql in the sources)
-- Loading again replaces the procedures and keeps the patients.

-- A procedure keeps the SQL mode it was created in: strict, so that its body turns a value that
-- does not fit into an error instead of storing less than it was given, whatever the server's
-- default mode is.
SET SESSION sql_mode = 'STRICT_ALL_TABLES,ERROR_FOR_DIVISION_BY_ZERO,NO_ENGINE_SUBSTITUTION';

CREATE DATABASE IF NOT EXISTS velm DEFAULT CHARACTER SET cp1251 COLLATE cp1251_general_ci;
USE velm;

CREATE TABLE IF NOT EXISTS patient (
  id          INT UNSIGNED NOT NULL AUTO_INCREMENT,
  Sirname     VARCHAR(255) NOT NULL,
  Name        VARCHAR(255) NOT NULL,
  MiddleName  VARCHAR(50)  NOT NULL DEFAULT '',
  -- The client sends the three birth fields as truth values.
  BirthDay    BOOLEAN      NULL,
  BirthMonth  BOOLEAN      NULL,
  BirthYear   BOOLEAN      NULL,
  PatientInfo MEDIUMTEXT   NOT NULL,
  created_at  TIMESTAMP    NOT NULL DEFAULT CURRENT_TIMESTAMP,
  PRIMARY KEY (id)
) ENGINE=InnoDB DEFAULT CHARACTER SET cp1251 COLLATE cp1251_general_ci;

DELIMITER //

-- Inserts one patient. out_Success is 1 when the patient is stored and 0 when not; then
-- out_ErrorMessage says why (at most 50 characters). Errors of the body never escape the call.
-- The texts come in wide and in Unicode because the call binds its arguments in the caller's
-- SQL mode: a non-strict caller would have an over-long text cut, or a character cp1251 lacks
-- turned into '?', without an error. The body checks the sizes (the middle name at most 50
-- characters) and its strict INSERT refuses what the table cannot hold.
DROP PROCEDURE IF EXISTS velm_patient_insert //
CREATE PROCEDURE velm_patient_insert(
  IN  in_Sirname       LONGTEXT CHARACTER SET utf8mb4,
  IN  in_Name          LONGTEXT CHARACTER SET utf8mb4,
  IN  in_MiddleName    LONGTEXT CHARACTER SET utf8mb4,
  IN  in_BirthDay      BOOLEAN,
  IN  in_BirthMonth    BOOLEAN,
  IN  in_BirthYear     BOOLEAN,
  IN  in_PatientInfo   LONGTEXT CHARACTER SET utf8mb4,
  OUT out_Success      SMALLINT,
  OUT out_ErrorMessage VARCHAR(50))
  MODIFIES SQL DATA
  -- With the caller's rights: run as their definer, the procedures would let a user with EXECUTE
  -- only write what the user may not (or on a read_only server).
  SQL SECURITY INVOKER
BEGIN
  DECLARE v_errno INT DEFAULT 0;
  DECLARE v_text  VARCHAR(512) DEFAULT '';
  DECLARE EXIT HANDLER FOR SQLEXCEPTION
  BEGIN
    GET DIAGNOSTICS CONDITION 1 v_errno = MYSQL_ERRNO, v_text = MESSAGE_TEXT;
    SET out_Success = 0;
    -- CONVERT never fails: a character cp1251 lacks becomes '?' in the message.
    SET out_ErrorMessage = LEFT(CONVERT(CONCAT('Error ', v_errno, ': ', v_text) USING cp1251), 50);
  END;

  IF in_Sirname IS NULL OR TRIM(in_Sirname) = '' THEN
    SIGNAL SQLSTATE '45000' SET MYSQL_ERRNO = 1644, MESSAGE_TEXT = 'Surname is empty';
  END IF;
  IF CHAR_LENGTH(in_Sirname) > 255 THEN
    SIGNAL SQLSTATE '45000' SET MYSQL_ERRNO = 1644, MESSAGE_TEXT = 'Surname is longer than 255';
  END IF;
  IF in_Name IS NULL OR TRIM(in_Name) = '' THEN
    SIGNAL SQLSTATE '45000' SET MYSQL_ERRNO = 1644, MESSAGE_TEXT = 'Name is empty';
  END IF;
  IF CHAR_LENGTH(in_Name) > 255 THEN
    SIGNAL SQLSTATE '45000' SET MYSQL_ERRNO = 1644, MESSAGE_TEXT = 'Name is longer than 255';
  END IF;
  IF CHAR_LENGTH(in_MiddleName) > 50 THEN
    SIGNAL SQLSTATE '45000' SET MYSQL_ERRNO = 1644, MESSAGE_TEXT = 'Middle name is longer than 50';
  END IF;

  INSERT INTO patient (Sirname, Name, MiddleName, BirthDay, BirthMonth, BirthYear, PatientInfo)
  VALUES (in_Sirname, in_Name, COALESCE(in_MiddleName, ''), in_BirthDay, in_BirthMonth, in_BirthYear,
          COALESCE(in_PatientInfo, ''));
  SET out_Success = 1;
  SET out_ErrorMessage = '';
END //

-- Returns the patient with the given id (text of digits) as one row, or no row.
DROP PROCEDURE IF EXISTS velm_patient_select_by_id //
CREATE PROCEDURE velm_patient_select_by_id(IN in_id VARCHAR(20))
  READS SQL DATA
  SQL SECURITY INVOKER
BEGIN
  IF in_id IS NULL OR in_id NOT REGEXP '^[0-9]{1,10}$' THEN
    SIGNAL SQLSTATE '45000' SET MYSQL_ERRNO = 1644, MESSAGE_TEXT = 'Patient id must be a whole number';
  END IF;
  SELECT p.id, p.Sirname, p.Name, p.MiddleName, p.BirthDay, p.BirthMonth, p.BirthYear, p.PatientInfo,
         p.created_at
    FROM patient AS p
   WHERE p.id = CAST(in_id AS UNSIGNED);
END //

DELIMITER ;
